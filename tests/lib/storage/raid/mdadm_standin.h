// A stand-in for "/sbin/mdadm": "-E <device>" prints the superblock listing the test
// gave that device, and nothing (status 1) for any other device. The listings below are
// in the two formats the tool prints, for 1.x and for 0.90 metadata.
#ifndef TARV_TESTS_RAID_MDADM_STANDIN_H
#define TARV_TESTS_RAID_MDADM_STANDIN_H

#include <string>

#include "tarv_test.h"

namespace mdadmtest {

// Answers superblock queries from text files instead of real disks. Examine stores a listing in
// this directory under a name made from the device path, and the shell script set up by Install
// works out the same name from its argument and prints that file. The script looks the file up
// when it runs, so a listing stored after Install is found too. Listing12 and Listing090 build the
// text to hand to Examine.
inline const char kExamineDir[] = "/tmp/mdadm.examine";

// The result for "/dev/sda3" is "/tmp/mdadm.examine/_dev_sda3". The replacement has to match the
// "tr / _" in the script of Install, or the script reports no superblock for a device that has a
// listing.
inline std::string ExaminePath(const std::string &device)
{
    std::string name = device;
    for (char &c : name)
        if (c == '/')
            c = '_';
    return std::string(kExamineDir) + "/" + name;
}

inline void Examine(const std::string &device, const std::string &listing)
{
    // Install does not create the directory, so it is made here before the file. An empty listing
    // still counts as found: the script prints nothing and ends with status 0.
    tarvtest::MakeDirs(kExamineDir);
    tarvtest::WriteFile(ExaminePath(device), listing);
}

// Forgets the calls a stand-in recorded so far (the support library keeps them under
// "/tmp/.standin", one directory per program path with "/" as "_").
inline void ForgetCalls(const tarvtest::StandIn &s)
{
    std::string id = s.path();
    for (char &c : id)
        if (c == '/')
            c = '_';
    // Removing the whole directory drops the records whatever their names; it is then made again,
    // empty.
    tarvtest::RemoveAll("/tmp/.standin/" + id + "/calls");
    tarvtest::MakeDirs("/tmp/.standin/" + id + "/calls");
}

// Each install starts with no calls recorded.
inline tarvtest::StandIn Install()
{
    tarvtest::StandIn mdadm = tarvtest::InstallStandIn("/sbin/mdadm");
    ForgetCalls(mdadm);
    // With exactly "-E" and one device the script answers from the stored files; other arguments
    // end with status 1 and no text. The "No md superblock" line goes to standard error, so a
    // caller reading standard output gets nothing.
    mdadm.Script(std::string("e='") + kExamineDir +
                 "'\n"
                 "if [ \"$1\" = -E ] && [ $# -eq 2 ]; then\n"
                 "  f=\"$e/$(printf '%s' \"$2\" | tr / _)\"\n"
                 "  if [ -f \"$f\" ]; then cat \"$f\"; exit 0; fi\n"
                 "  echo \"mdadm: No md superblock detected on $2.\" >&2\n"
                 "  exit 1\n"
                 "fi\n"
                 "exit 1");
    return mdadm;
}

// A member of a 1.2 array named "<host>:<md number>", in the given role ("Active device
// 3", "spare" ...).
inline std::string Listing12(const std::string &device, int mdNo, const std::string &level, int raidDevices,
                             const std::string &role, const std::string &uuid = "1b7a3e0c:5d2f9a41:8c6e2b17:f04d93a5")
{
    // Level and role go into the text as given, and mdNo 2 shows as the name "nas:2". The sizes,
    // the layout and "AAAA" do not follow the arguments: with raidDevices 2 the text still shows
    // four active slots.
    return device +
           ":\n"
           "          Magic : a92b4efc\n"
           "        Version : 1.2\n"
           "    Feature Map : 0x0\n"
           "     Array UUID : " + uuid +
           "\n"
           "           Name : nas:" + std::to_string(mdNo) +
           "  (local to host nas)\n"
           "  Creation Time : Tue Mar  5 10:12:44 2024\n"
           "     Raid Level : " + level +
           "\n"
           "   Raid Devices : " + std::to_string(raidDevices) +
           "\n"
           "\n"
           " Avail Dev Size : 1953257472 sectors (931.39 GiB 1000.07 GB)\n"
           "     Array Size : 2929886208 KiB (2.73 TiB 3.00 TB)\n"
           "    Data Offset : 264192 sectors\n"
           "   Super Offset : 8 sectors\n"
           "   Unused Space : before=264112 sectors, after=0 sectors\n"
           "          State : clean\n"
           "    Device UUID : 7e21c4d8:0a9b3f56:c2d8e1a7:4b6f0e93\n"
           "\n"
           "    Update Time : Wed Mar  6 08:01:13 2024\n"
           "  Bad Block Log : 512 entries available at offset 16 sectors\n"
           "       Checksum : 5e3c1f2a - correct\n"
           "         Events : 1187\n"
           "\n"
           "         Layout : left-symmetric\n"
           "     Chunk Size : 64K\n"
           "\n"
           "   Device Role : " + role +
           "\n"
           "   Array State : AAAA ('A' == active, '.' == missing, 'R' == replacing)\n";
}

// A member of a 0.90 array /dev/md<preferred minor>, in slot thisSlot.
inline std::string Listing090(const std::string &device, int preferredMinor, int thisSlot,
                              const std::string &uuid = "3aaa0122:29827cfa:5331ad66:ca767371")
{
    const std::string slot = std::to_string(thisSlot);
    // The minor follows the numbering of sd disks, 16 minors to a disk: slot 2 gives 16 * 2 + 1 =
    // 33, the same as the fixed "/dev/sdc1" row below. That table has rows for slots 0 to 3, so
    // thisSlot agrees with it in that range.
    return device +
           ":\n"
           "          Magic : a92b4efc\n"
           "        Version : 0.90.00\n"
           "           UUID : " + uuid +
           " (local to host nas)\n"
           "  Creation Time : Sat Jan  6 14:20:02 2018\n"
           "     Raid Level : raid1\n"
           "  Used Dev Size : 2490176 (2.37 GiB 2.55 GB)\n"
           "     Array Size : 2490176 (2.37 GiB 2.55 GB)\n"
           "   Raid Devices : 4\n"
           "  Total Devices : 4\n"
           "Preferred Minor : " + std::to_string(preferredMinor) +
           "\n"
           "\n"
           "    Update Time : Wed Mar  6 08:00:57 2024\n"
           "          State : clean\n"
           " Active Devices : 4\n"
           "Working Devices : 4\n"
           " Failed Devices : 0\n"
           "  Spare Devices : 0\n"
           "       Checksum : 2f9c41e3 - correct\n"
           "         Events : 402\n"
           "\n"
           "\n"
           "      Number   Major   Minor   RaidDevice State\n"
           "this     " + slot + "       8       " + std::to_string(16 * thisSlot + 1) + "        " + slot +
           "      active sync   " + device +
           "\n"
           "\n"
           "   0     0       8        1        0      active sync   /dev/sda1\n"
           "   1     1       8       17        1      active sync   /dev/sdb1\n"
           "   2     2       8       33        2      active sync   /dev/sdc1\n"
           "   3     3       8       49        3      active sync   /dev/sdd1\n";
}

}  // namespace mdadmtest

#endif

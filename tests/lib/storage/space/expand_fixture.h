// A hybrid volume for the expansion engine: every part is real except md.
//
// The md arrays live in files under "/sys/block/mdN/md" ("level", "raid_disks", the
// members' "dev-*" directories, "array_state", "auto_remap") and in the superblock
// listings "mdadm -E" prints. The "/sbin/mdadm" stand-in changes those files as the tool
// changes the kernel ("-a" adds a member, "--grow -n" sets the slots, "-C" makes an array,
// "-S" stops one, "--zero-superblock" clears a member), and the md fake answers from them,
// so that re-reads see new members and new arrays. A resync runs for two reads after
// each change; the test clock makes the waits' pauses free. The volume group vg1 is real
// LVM metadata on loop nodes "/dev/md2" to "/dev/md5", and the disks "/dev/sdb" to
// "/dev/sde" are loop devices that carry real per-disk blocks.
#ifndef TARV_TESTS_SPACE_EXPAND_FIXTURE_H
#define TARV_TESTS_SPACE_EXPAND_FIXTURE_H

#include <dirent.h>
#include <sys/mount.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../raid/md_fake.h"
#include "../raid/mdadm_standin.h"
#include "common/guard.h"
#include "space_fixture.h"
#include "tarv/raid.h"
#include "tarv/space.h"
#include "tarv_test.h"

namespace expandtest {

// Every command of the stand-ins, every event the task's callback got and every pause of
// a rebuild wait, one line each, in the order they came.
inline const char kTrace[] = "/tmp/expand.trace";
inline const char kCreatedDir[] = "/tmp/mdadm.created";        // listings "-C" puts in place, per array
inline const char kCreateFails[] = "/tmp/mdadm.create.fails";
inline const char kCreateState[] = "/tmp/mdadm.create.state";  // "array_state" of a new array
inline const char kCreateFaulty[] = "/tmp/mdadm.create.faulty"; // the last member of a new array fails
inline const char kAddFails[] = "/tmp/mdadm.add.fails.";       // + device name
inline const char kVgUuid[] = "Vg1uid-0000-1111-2222-3333-4444-555555";
inline const char kLvUuid[] = "LvAAAA-0000-1111-2222-3333-4444-555555";

inline std::string Uuid(int mdNo, int generation = 0)
{
    char buf[64];
    snprintf(buf, sizeof(buf), "%08x:5d2f9a41:8c6e2b17:f04d93%02x", 0x1000 * generation + mdNo, mdNo);
    return buf;
}

inline std::string Trim(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

inline std::vector<std::string> Lines(const std::string &path)
{
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

inline void Trace(const std::string &line)
{
    std::ofstream(kTrace, std::ios::app) << line << "\n";
}

inline std::string MdFile(const std::string &md, const std::string &file)
{
    const std::string path = mdfake::MdDir(md) + "/" + file;
    return tarvtest::Exists(path) ? Trim(tarvtest::ReadFile(path)) : "";
}

// The member directories of an array: name and state, in slot order.
inline std::vector<std::pair<std::string, std::string>> MembersOf(const std::string &md)
{
    std::map<int, std::pair<std::string, std::string>> bySlot;
    int spare = 1000;
    tarv::DirPtr dir(opendir(mdfake::MdDir(md).c_str()));
    while (const dirent *e = dir ? readdir(dir.get()) : nullptr) {
        const std::string name = e->d_name;
        if (name.rfind("dev-", 0) != 0)
            continue;
        const std::string slot = MdFile(md, name + "/slot");
        const int at = slot == "none" || slot.empty() ? spare++ : std::stoi(slot);
        bySlot[at] = {name.substr(4), MdFile(md, name + "/state")};
    }
    std::vector<std::pair<std::string, std::string>> out;
    for (auto &[slot, m] : bySlot)
        out.push_back(m);
    return out;
}

// The values "auto_remap" had whenever an array's resync was read, by array.
inline std::map<std::string, std::vector<std::string>> &RemapSeen()
{
    static std::map<std::string, std::vector<std::string>> seen;
    return seen;
}

// Brings the fake's table in line with the files: an array for each "mdN/md" with a
// "raid_disks" file, none for the others.
inline void Refresh()
{
    auto &arrays = mdfake::Arrays();
    for (auto it = arrays.begin(); it != arrays.end();) {
        const std::string md = it->first.substr(5);
        it = MdFile(md, "raid_disks").empty() ? arrays.erase(it) : std::next(it);
    }
    tarv::DirPtr dir(opendir("/sys/block"));
    while (const dirent *e = dir ? readdir(dir.get()) : nullptr) {
        const std::string md = e->d_name;
        if (md.rfind("md", 0) != 0 || MdFile(md, "raid_disks").empty())
            continue;
        const std::string level = MdFile(md, "level");
        const int slots = std::stoi(MdFile(md, "raid_disks"));
        int inSync = 0;
        for (const auto &m : MembersOf(md))
            inSync += m.second == "in_sync" ? 1 : 0;
        mdfake::Array &a = arrays["/dev/" + md];
        a.state = mdfake::State::kRunning;
        a.info = mdfake::Info(level == "raid5" ? 5 : level == "raid6" ? 6 : 1, slots, 1, 1024);
        a.info.active_disks = inSync;
        a.info.working_disks = inSync;
        a.size = 1024ull * 1024 * static_cast<unsigned long long>(slots);
        a.minor = static_cast<unsigned int>(std::stoul(md.substr(2)));
        a.before = [md](mdfake::Array &arr, mdfake::Request r) {
            if (r != mdfake::Request::kSync)
                return;
            RemapSeen()[md].push_back(MdFile(md, "auto_remap"));
            const std::string left = MdFile(md, "sync_left");
            const int n = left.empty() ? 0 : std::stoi(left);
            arr.sync = {0, 0, 0};
            if (n > 0) {
                tarvtest::WriteFile(mdfake::MdDir(md) + "/sync_left", std::to_string(n - 1) + "\n");
                arr.sync = {1, 10, 100};
            }
        };
    }
}

inline int Open(const char *path)
{
    Refresh();
    return mdfake::Open(path);
}

inline void RecordPause(unsigned seconds)
{
    if (seconds == 30)
        Trace("wait");
}

inline void Record(SPACE_TASK_EVENT *e)
{
    std::string line = "event " + std::to_string(e->code);
    for (int i = 0; e->data.pList != nullptr && i < e->data.pList->nItem; ++i)
        line += std::string(" ") + TLIBCSzListGet(e->data.pList, i);
    Trace(line);
}

class ExpandAppliance : public spacetest::SpaceAppliance {
protected:
    void SetUp() override
    {
        // A table of cases sets the appliance up again for each: nothing of the last stays.
        for (const char *f : {kTrace, kCreateFails, kCreateState, kCreateFaulty, SPACE_MAP_FILE, "/var/log/lv_log_expand"})
            std::remove(f);
        tarvtest::RemoveAll(kCreatedDir);
        tarvtest::RemoveAll(mdadmtest::kExamineDir);
        for (const char *md : {"md2", "md3", "md4", "md5"})
            tarvtest::RemoveAll(std::string("/sys/block/") + md);
        mdfake::Arrays().clear();
        tarvtest::WriteFile("/etc/lvm/lvm.conf", "global {\n\tactivation = 0\n}\n");
        lvm_ = std::make_unique<lvmtest::LvmArrays>(
            std::vector<std::string>{"/dev/md2", "/dev/md3", "/dev/md4", "/dev/md5"});
        for (const char *d : {"sdb", "sdc", "sdd", "sde"})
            disks_.push_back(std::make_unique<tarvtest::LoopDevice>(1 << 20, std::string("/dev/") + d));
        Base();
        InstallPlatform();
        mdadm_ = mdadmtest::Install();
        mdadm_.Script(Script());
        vgchange_ = tarvtest::InstallStandIn("/sbin/vgchange");
        vgchange_.Script(std::string("echo \"vgchange $*\" >> ") + kTrace);
        tarvtest::MakeDirs(kCreatedDir);
        RAID_CLOCK clock{nullptr, RecordPause};
        TARVRaidClockSet(&clock);
        RemapSeen().clear();
        tarvtest::SyslogClear();
    }

    void TearDown() override
    {
        TARVRaidClockSet(nullptr);
        TARVSpaceInfoListFree(space_);
        space_ = nullptr;
        TARVSpaceDiskPartitionPlanFree(plan_);
        plan_ = nullptr;
        TLIBCSzListFree(newDisks_);
        newDisks_ = nullptr;
        umount2("/proc/partitions", MNT_DETACH);
        SpaceAppliance::TearDown();
        list_ = nullptr;
        disks_.clear();
        lvm_.reset();
    }

    static void InstallPlatform()
    {
        mdfake::Install();
        TARV_PLATFORM platform = *TARVPlatformGet();
        platform.mdOpen = Open;
        TARVPlatformSet(&platform);
    }

    static std::string Script()
    {
        const std::string e = mdadmtest::kExamineDir;
        return std::string("t=") + kTrace + "; e=" + e + "; sb=/sys/block\n" +
               "name() { printf '%s' \"$1\" | tr / _; }\n"
               "[ \"$1\" = -E ] || echo \"mdadm $*\" >> $t\n"
               "case \"$1\" in\n"
               "-E) f=\"$e/$(name \"$2\")\"; [ -f \"$f\" ] && { cat \"$f\"; exit 0; }; exit 1;;\n"
               "-S) rm -rf $sb/${2#/dev/}; exit 0;;\n"
               "--zero-superblock) rm -f \"$e/$(name \"$2\")\"; exit 0;;\n"
               "--grow) md=$sb/${2#/dev/}/md; [ \"$3\" = -n ] && echo $4 > $md/raid_disks; echo 2 > $md/sync_left;"
               " exit 0;;\n"
               "-C)\n"
               "  [ -f " + kCreateFails + " ] && exit 1\n"
               "  n=${2#/dev/}; md=$sb/$n/md; rm -rf $sb/$n; mkdir -p $md; sync=2; slot=0; last=\n"
               "  for a in \"$@\"; do\n"
               "    case \"$a\" in\n"
               "    --assume-clean) sync=0;;\n"
               "    -l*) echo raid${a#-l} > $md/level;;\n"
               "    -n*) echo ${a#-n} > $md/raid_disks;;\n"
               "    /dev/sd*) last=$md/dev-${a#/dev/}; mkdir -p $last; echo in_sync > $last/state;\n"
               "              echo $slot > $last/slot; slot=$((slot + 1));;\n"
               "    esac\n"
               "  done\n"
               "  [ -f " + kCreateFaulty + " ] && echo faulty > $last/state\n"
               "  st=clean; [ -f " + kCreateState + " ] && st=$(cat " + kCreateState + ")\n"
               "  echo $st > $md/array_state; echo 0 > $md/auto_remap; echo $sync > $md/sync_left\n"
               "  cp " + kCreatedDir + "/$n/* $e/ 2>/dev/null; exit 0;;\n"
               "esac\n"
               "if [ \"$2\" = -a ]; then\n"
               "  md=$sb/${1#/dev/}/md; d=${3#/dev/}\n"
               "  [ -f " + kAddFails + "$d ] && exit 1\n"
               "  for m in $md/dev-*; do\n"
               "    f=\"$e/_dev_${m##*/dev-}\"; [ -f \"$f\" ] && { cp \"$f\" \"$e/$(name \"$3\")\"; break; }\n"
               "  done\n"
               "  slot=$(ls -d $md/dev-* | wc -l); mkdir -p $md/dev-$d; echo in_sync > $md/dev-$d/state\n"
               "  echo $slot > $md/dev-$d/slot; echo 2 > $md/sync_left; exit 0\n"
               "fi\n"
               "exit 1";
    }

    // An array as the kernel runs it: members in slot order ("!" before a name marks a
    // failed one), their superblocks naming the UUID, and the listings a re-creation
    // of it would leave (generation 1).
    static void Md(int mdNo, const std::string &level, const std::vector<std::string> &members, int slots = -1)
    {
        const std::string md = "md" + std::to_string(mdNo);
        tarvtest::RemoveAll("/sys/block/" + md);
        const int n = slots < 0 ? static_cast<int>(members.size()) : slots;
        mdfake::MdFile(md, "level", level + "\n");
        mdfake::MdFile(md, "raid_disks", std::to_string(n) + "\n");
        mdfake::MdFile(md, "array_state", "clean\n");
        mdfake::MdFile(md, "auto_remap", "0\n");
        int slot = 0;
        for (std::string m : members) {
            const bool failed = m[0] == '!';
            if (failed)
                m = m.substr(1);
            mdfake::Member(md, m, failed ? "faulty" : "in_sync", failed ? "none" : std::to_string(slot));
            ++slot;
            mdadmtest::Examine("/dev/" + m, mdadmtest::Listing12("/dev/" + m, mdNo, level, n, "Active device 0",
                                                                Uuid(mdNo)));
        }
        Created(mdNo, members, level, 1);
    }

    // The listings "-C" of the array leaves on each of the devices.
    static void Created(int mdNo, const std::vector<std::string> &devices, const std::string &level, int generation)
    {
        const std::string dir = std::string(kCreatedDir) + "/md" + std::to_string(mdNo);
        tarvtest::MakeDirs(dir);
        for (std::string d : devices) {
            if (d[0] == '!')
                d = d.substr(1);
            const std::string dev = "/dev/" + d;
            tarvtest::WriteFile(dir + mdadmtest::ExaminePath(dev).substr(strlen(mdadmtest::kExamineDir)),
                                mdadmtest::Listing12(dev, mdNo, level, static_cast<int>(devices.size()),
                                                     "Active device 0", Uuid(mdNo, generation)));
        }
    }

    // vg1 over the arrays with its one LV over the first array's first extents, and the
    // space of it: "/volume1" with the LV "lv", or a storage pool with "volume_1".
    SPACE_INFO *Space(const std::vector<int> &mdNos, bool pool = false)
    {
        std::vector<std::string> pvs;
        for (int n : mdNos)
            pvs.push_back("/dev/md" + std::to_string(n));
        lvmtest::LvmArrays::CreateVG("vg1", pvs);
        lvmtest::LvmArrays::AddLVs("vg1", {{pool ? "volume_1" : "lv", kLvUuid, 0, 0, 2}});
        Refresh();
        SPACE_INFO *s = TARVSpaceInfoAlloc();
        snprintf(s->szDevPath, sizeof(s->szDevPath), "%s", pool ? "/dev/vg1" : "/dev/vg1/lv");
        snprintf(s->szPoolPath, sizeof(s->szPoolPath), "/dev/vg1");
        snprintf(s->szRefPath, sizeof(s->szRefPath), "%s", pool ? SPACE_MAP_REF_POOL : "/volume1");
        s->spaceType = pool ? SPACE_TYPE_STORAGE_POOL : SPACE_TYPE_VOLUME;
        s->deviceType = SPACE_DEVICE_HYBRID;
        s->state = SPACE_STATE_NORMAL;
        s->redundancy = 1;
        s->pVG = TARVLVMVGInfoAlloc();
        snprintf(s->pVG->szPath, sizeof(s->pVG->szPath), "/dev/vg1");
        snprintf(s->pVG->szUUID, sizeof(s->pVG->szUUID), "%s", kVgUuid);
        s->pVG->designedPVs = static_cast<int>(mdNos.size());
        LVM_LV_INFO *lv = TARVLVMLVInfoAlloc();
        snprintf(lv->szName, sizeof(lv->szName), "%s", pool ? "volume_1" : "lv");
        TARVLVMLVInfoListAppend(&s->pVG->lvList, lv);
        for (int n : mdNos) {
            RAID_INFO *raid = nullptr;
            EXPECT_EQ(TARVRaidInfoGet(("/dev/md" + std::to_string(n)).c_str(), &raid), 1);
            if (raid != nullptr)
                snprintf(raid->szUUID, sizeof(raid->szUUID), "%s", Uuid(n).c_str());
            TARVRaidListPush(&s->pRaidList, raid);
        }
        s->pRaidList->refCount = 1;
        space_ = s;
        WriteBlocks(s, mdNos);
        return s;
    }

    // The space's block on the disks of its arrays.
    static void WriteBlocks(const SPACE_INFO *s, const std::vector<int> &mdNos)
    {
        TARV_BLOCK *b = TARVSpaceBlockAlloc();
        TARVSpaceBlockReset(b);
        strcpy(b->szMagic, TARV_BLOCK_MAGIC);
        b->spaceType = static_cast<uint32_t>(s->spaceType);
        memcpy(b->szSpacePath, s->szRefPath, strlen(s->szRefPath) + 1);
        snprintf(b->szReuseSpaceId, sizeof(b->szReuseSpaceId), "reuse_1");
        b->hasLVM = 1;
        snprintf(b->szVGPath, sizeof(b->szVGPath), "/dev/vg1");
        snprintf(b->szVGUUID, sizeof(b->szVGUUID), "%s", kVgUuid);
        b->designedPVCount = static_cast<uint32_t>(mdNos.size());
        for (int n : mdNos)
            TLIBCSzListPush(&b->pRaidUUIDs, Uuid(n).c_str());
        TLIBSZLIST *disks = TLIBCSzListAlloc(64);
        EXPECT_GT(TARVSpaceDiskEnum(s, &disks), 0);
        EXPECT_EQ(TARVSpaceDiskBlockSet(disks, b), 0);
        TLIBCSzListFree(disks);
        TARVSpaceBlockFree(b);
    }

    static std::vector<std::string> BlockUuids(const std::string &disk)
    {
        TARV_BLOCK *b = TARVSpaceBlockAlloc();
        std::vector<std::string> out;
        if (TARVSpaceDiskBlockGet(disk.c_str(), b) == 1)
            for (int i = 0; i < b->pRaidUUIDs->nItem; ++i)
                out.emplace_back(TLIBCSzListGet(b->pRaidUUIDs, i));
        TARVSpaceBlockFree(b);
        return out;
    }

    // The plan: a slice of the partition number on each of the disks.
    void Slice(int partNo, const std::vector<std::string> &disks)
    {
        SPACE_PARTITION_LIST *node = TARVSpacePartitionListAlloc();
        node->partNo = partNo;
        node->ullSize = 2048;
        for (const auto &d : disks)
            TLIBCSzListPush(&node->pDisks, ("/dev/" + d).c_str());
        TARVSpacePartitionListPush(&plan_, node);
    }

    SPACE_TASK Task(const std::vector<std::string> &disks)
    {
        TLIBCSzListFree(newDisks_);
        newDisks_ = TLIBCSzListAlloc(64);
        for (const auto &d : disks)
            TLIBCSzListPush(&newDisks_, ("/dev/" + d).c_str());
        return SPACE_TASK{space_, newDisks_, nullptr, Record};
    }

    // The trace lines that start with one of the prefixes.
    static std::vector<std::string> TraceOf(const std::vector<std::string> &prefixes)
    {
        std::vector<std::string> out;
        for (const auto &line : Lines(kTrace))
            for (const auto &p : prefixes)
                if (line.rfind(p, 0) == 0) {
                    out.push_back(line);
                    break;
                }
        return out;
    }

    // The arrays of the first space of the map whose VG is vg1, by path.
    static std::vector<std::string> MapRaids()
    {
        SPACE_INFO *list = nullptr;
        std::vector<std::string> out;
        if (TARVSpaceMapFileParse(SPACE_MAP_FILE, &list) > 0)
            for (SPACE_INFO *s = list; s != nullptr && out.empty(); s = s->next)
                if (s->pVG != nullptr && strcmp(s->pVG->szPath, "/dev/vg1") == 0)
                    out = RaidPaths(s);
        TARVSpaceInfoListFree(list);
        std::sort(out.begin(), out.end());
        return out;
    }

    static int Count(const std::string &text)
    {
        int n = 0;
        for (const std::string &m : tarvtest::SyslogMessages())
            n += m.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

    tarvtest::StandIn mdadm_{""};
    tarvtest::StandIn vgchange_{""};
    std::vector<std::unique_ptr<tarvtest::LoopDevice>> disks_;
    SPACE_INFO *space_ = nullptr;
    SPACE_PARTITION_LIST *plan_ = nullptr;
    TLIBSZLIST *newDisks_ = nullptr;
};

}  // namespace expandtest

#endif

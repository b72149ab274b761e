/*
 * Checks how USB and eSATA devices are listed, described and recognised, working from text tables
 * and disk images that the tests write themselves. Listing goes from a hot-plug table through
 * Enum, which first asks for the buffer size and then has the names filled in. Describing a device
 * joins three sources: the hot-plug table gives bus and device number, the kernel's list gives the
 * properties, and the name list gives readable names. The state is files at fixed paths such as
 * /dev/sdq and a mount over /proc/bus, so the tests need mount rights and a file tree of their
 * own, and each writes its input before calling the library.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../disk/disk_fixture.h"
#include "planted.h"
#include "tarv/error.h"
#include "tarv/sata.h"
#include "tarv/usb.h"
#include "tarv_test.h"
#include "usb_fixture.h"

namespace {

// Names of TARVUSBDevEnum through both of its forms, or the error code.
struct EnumResult {
    int count = 0;
    // Bytes reported by the sizing call, pointers and names together.
    int needed = 0;
    std::vector<std::string> names;
    // Set only when count is negative; names is then empty.
    int error = 0;
};

// Two calls with the same mask: a null buffer of size 0 yields the count and the byte size, then a
// buffer of exactly that size takes the names. Both counts must agree, so the tables must not
// change between the calls.
EnumResult Enum(int mask)
{
    EnumResult r;
    r.count = TARVUSBDevEnum(mask, nullptr, 0, &r.needed);
    if (r.count < 0) {
        // Read straight after the failed call, before another library call can replace the code.
        r.error = TLIBCErrGet();
        return r;
    }
    // With nothing selected this is an empty vector, so the second call is again a request with
    // size 0 and the loop below does not run.
    std::vector<char> buf(static_cast<size_t>(r.needed));
    int needed = 0;
    const int copied = TARVUSBDevEnum(mask, buf.data(), r.needed, &needed);
    EXPECT_EQ(copied, r.count);
    for (int i = 0; i < copied; ++i) {
        char *p = nullptr;
        // The buffer is plain bytes, so each pointer is copied out rather than read through a
        // cast.
        memcpy(&p, buf.data() + i * sizeof(char *), sizeof(p));
        // The pointer leads into buf, which is gone on return; the push makes a string of its own.
        r.names.push_back(p);
    }
    return r;
}

class UsbDevEnum : public ::testing::Test {
protected:
    // Only the disks get a node in /dev. The tests still expect lp0 and ip0 to be listed, so for
    // those kinds the table line is enough.
    void SetUp() override
    {
        tarvtest::WriteFile(USB_DEV_TAB, "sdq=/usb/1/2\nlp0=/usb/1/3\nsdr=/usb/1/4\nip0=/usb/1/5\na=/usb/1/6\n");
        // The name may end at a space or at a tab; sdx has neither a state after it nor a node.
        tarvtest::WriteFile(SATA_DEV_TAB, "sdv attached\nsdw\tattached\nsdx\n");
        for (const char *n : {"/dev/sdq", "/dev/sdr", "/dev/sdv", "/dev/sdw"})
            tarvtest::WriteFile(n, "");
    }
};

TEST_F(UsbDevEnum, CountsAndPacksTheSelectedNames)
{
    const EnumResult disks = Enum(USB_DEV_KIND_DISK);
    EXPECT_EQ(disks.count, 2);
    // With 8-byte pointers this is 2 * (3 + 1 + 8) = 24 bytes: per name its three letters, the
    // terminator and one pointer.
    EXPECT_EQ(disks.needed, static_cast<int>(2 * (3 + 1 + sizeof(char *))));
    EXPECT_EQ(disks.names, (std::vector<std::string>{"sdq", "sdr"}));

    // The pointers at the start, the names packed from the end downward.
    std::vector<char> buf(static_cast<size_t>(disks.needed));
    int needed = 0;
    ASSERT_EQ(TARVUSBDevEnum(USB_DEV_KIND_DISK, buf.data(), static_cast<int>(buf.size()), &needed), 2);
    char *first = nullptr, *second = nullptr;
    memcpy(&first, buf.data(), sizeof(first));
    memcpy(&second, buf.data() + sizeof(char *), sizeof(second));
    // In the 24-byte example the pointers fill bytes 0 to 15, "sdq" starts at 20 and "sdr" at 16,
    // so the last name ends exactly where the pointers stop and no byte is left over.
    EXPECT_EQ(first, buf.data() + buf.size() - 4);
    EXPECT_EQ(second, buf.data() + buf.size() - 8);

    // One byte short of the exact size must fail outright rather than return a shorter list.
    EXPECT_EQ(TARVUSBDevEnum(USB_DEV_KIND_DISK, buf.data(), static_cast<int>(buf.size()) - 1, &needed), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BUF_TOO_SMALL);
    EXPECT_TRUE(tarvtest::SyslogContains("not enough memory"));

    // The table still lists sdr; a disk without its node is dropped when the list is made.
    unlink("/dev/sdr");
    EXPECT_EQ(Enum(USB_DEV_KIND_DISK).names, (std::vector<std::string>{"sdq"}));
}

TEST_F(UsbDevEnum, KindsAndTables)
{
    // Names come in the order of the table lines, not grouped by kind: disks and printers together
    // give sdq, lp0, sdr.
    struct Case {
        int mask;
        std::vector<std::string> names;
    } cases[] = {
        {USB_DEV_KIND_PRINTER, {"lp0"}},
        {USB_DEV_KIND_IP, {"ip0"}},
        {USB_DEV_KIND_DISK | USB_DEV_KIND_PRINTER, {"sdq", "lp0", "sdr"}},
        // Only the eSATA table, also when disks are asked for; sdx has no node.
        {USB_DEV_KIND_ESATA, {"sdv", "sdw"}},
        {USB_DEV_KIND_ESATA | USB_DEV_KIND_DISK, {"sdv", "sdw"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mask);
        const EnumResult r = Enum(c.mask);
        EXPECT_EQ(r.count, static_cast<int>(c.names.size()));
        EXPECT_EQ(r.names, c.names);
    }

    int needed = -1;
    EXPECT_EQ(TARVUSBDevEnum(USB_DEV_KIND_OTHER, nullptr, 0, &needed), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    // A null buffer asks for the size only together with size 0, and the place for the needed size
    // is required even then.
    EXPECT_EQ(TARVUSBDevEnum(USB_DEV_KIND_DISK, nullptr, 8, &needed), -1);
    EXPECT_EQ(TARVUSBDevEnum(USB_DEV_KIND_DISK, nullptr, 0, nullptr), -1);

    // A missing table means no devices, not an error: count 0 and needed 0.
    unlink(USB_DEV_TAB);
    EXPECT_EQ(TARVUSBDevEnum(USB_DEV_KIND_DISK, nullptr, 0, &needed), 0);
    EXPECT_EQ(needed, 0);
}

// Long enough that the serial still fits its own field while the identity does not: "beef:0001:"
// adds 10 characters, making 135.
const std::string kLongSerial(125, 'S');

// The kernel's list of a root hub, a disk and a printer that lists no interface; the
// name list in mixed letter case.
class UsbDevInfo : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Files cannot be created in procfs, so a small tmpfs covers /proc/bus and the list is
        // written there.
        ASSERT_EQ(mount("tmpfs", "/proc/bus", "tmpfs", 0, "size=1m"), 0) << strerror(errno);
        tarvtest::MakeDirs("/proc/bus/usb");
        // The disk's device line has class 00 and its interface line class 08, so the two sources
        // can be told apart. No blank line follows the last device, so its block has to be
        // completed by the end of the file.
        tarvtest::WriteFile(USB_KERNEL_DEV_LIST,
                            "T:  Bus=01 Lev=00 Prnt=00 Port=00 Cnt=00 Dev#=  1 Spd=480  MxCh= 4\n"
                            "D:  Ver= 2.00 Cls=09(hub  ) Sub=00 Prot=01 MxPS=64 #Cfgs=  1\n"
                            "P:  Vendor=1d6b ProdID=0002 Rev= 6.01\n"
                            "S:  Manufacturer=Linux xhci-hcd\n"
                            "S:  Product=xHCI Host Controller\n"
                            "C:* #Ifs= 1 Cfg#= 1 Atr=e0 MxPwr=  0mA\n"
                            "I:* If#= 0 Alt= 0 #EPs= 1 Cls=09(hub  ) Sub=00 Prot=00 Driver=hub\n"
                            "\n"
                            "T:  Bus=01 Lev=01 Prnt=01 Port=02 Cnt=01 Dev#=  3 Spd=480  MxCh= 0\n"
                            "D:  Ver= 2.00 Cls=00(>ifc ) Sub=00 Prot=00 MxPS=64 #Cfgs=  1\n"
                            "P:  Vendor=abcd ProdID=1234 Rev= 1.00\n"
                            "S:  Manufacturer=KernelMaker\n"
                            "S:  Product=KernelProduct\n"
                            "S:  SerialNumber=SER\n"
                            "C:* #Ifs= 2 Cfg#= 1 Atr=80 MxPwr=200mA\n"
                            "I:* If#= 0 Alt= 0 #EPs= 2 Cls=08(stor.) Sub=06 Prot=50 Driver=usb-storage\n"
                            "E:  Ad=81(I) Atr=02(Bulk) MxPS= 512 Ivl=0ms\n"
                            "\n"
                            "T:  Bus=02 Lev=01 Prnt=01 Port=00 Cnt=01 Dev#=  4 Spd=12   MxCh= 0\n"
                            "P:  Vendor=beef ProdID=0001 Rev= 1.00\n"
                            "S:  Product=KernelPrinter\n"
                            "S:  SerialNumber=" + kLongSerial + "\n");
        // A tab marks a product of the vendor line above it. The 0001 entries under ABCD and c0de
        // are there to catch a search for beef:0001 that strays outside its own vendor.
        tarvtest::WriteFile(USB_NAME_LIST,
                            "# vendors\n"
                            "1d6b  Linux Foundation\n"
                            "\t0002  2.0 root hub\n"
                            "ABCD  Listed Maker\n"
                            "\t0001  Something Else\n"
                            "\t1234  Listed Product\n"
                            "beef  Beef Vendor\n"
                            "\t00FF  Not The Printer\n"
                            "\t00fe  Beef Gadget\n"
                            "c0de  Next Vendor\n"
                            "\t0001  Next Vendor's Printer\n");
    }
    // Runs even if SetUp failed; a lazy unmount succeeds although something still holds a file
    // there open.
    void TearDown() override { umount2("/proc/bus", MNT_DETACH); }
};

TEST_F(UsbDevInfo, ParsesTheAskedDevice)
{
    USB_DEV_INFO info{};
    ASSERT_EQ(USBDevInfoParse("sdq", &info, 1, 3), 0);
    EXPECT_EQ(info.kind, USB_DEV_KIND_DISK);
    EXPECT_EQ(info.busNo, 1);
    EXPECT_EQ(info.devNo, 3);
    EXPECT_EQ(info.level, 1);
    EXPECT_EQ(info.port, 2);
    EXPECT_EQ(info.speed, 480);
    // Taken from the interface line, since the device line says 00; subclass 06 comes from there
    // too.
    EXPECT_EQ(info.devClass, 8);
    EXPECT_EQ(info.subClass, 6);
    EXPECT_EQ(info.vendorId, 0xabcd);
    EXPECT_EQ(info.productId, 0x1234);
    EXPECT_EQ(info.nIfs, 2);
    EXPECT_STREQ(info.szDriver, "usb-storage");
    EXPECT_STREQ(info.szSerial, "SER");
    // The name list wins over the kernel's "KernelMaker", and its vendor line matches although it
    // is written ABCD.
    EXPECT_STREQ(info.szManufacturer, "Listed Maker");
    EXPECT_STREQ(info.szProduct, "Listed Product");
    EXPECT_STREQ(info.szIdentity, "abcd:1234:SER");

    // The last device lists no interface; its product is not in the name list; its
    // identity would not fit.
    USB_DEV_INFO printer{};
    ASSERT_EQ(USBDevInfoParse("lp0", &printer, 2, 4), 0);
    // The block names no interface and no class, so the kind has to come from the name "lp0".
    EXPECT_EQ(printer.kind, USB_DEV_KIND_PRINTER);
    EXPECT_EQ(printer.speed, 12);
    EXPECT_EQ(printer.devClass, 0);
    EXPECT_EQ(printer.subClass, 0);
    EXPECT_STREQ(printer.szManufacturer, "Beef Vendor");
    EXPECT_STREQ(printer.szProduct, "KernelPrinter");
    EXPECT_EQ(std::string(printer.szSerial), kLongSerial);
    EXPECT_STREQ(printer.szIdentity, "");

    // The root hubs keep the kernel's names.
    USB_DEV_INFO hub{};
    ASSERT_EQ(USBDevInfoParse("hub", &hub, 1, 1), 0);
    EXPECT_EQ(hub.kind, USB_DEV_KIND_OTHER);
    EXPECT_EQ(hub.devClass, 9);
    EXPECT_STREQ(hub.szManufacturer, "Linux xhci-hcd");
    EXPECT_STREQ(hub.szProduct, "xHCI Host Controller");
    EXPECT_STREQ(hub.szIdentity, "");

    // Bus 3, device 9 is not in the kernel's list.
    EXPECT_EQ(USBDevInfoParse("sdz", &info, 3, 9), -1);
}

TEST_F(UsbDevInfo, GetInfoFindsTheNumbersInTheTable)
{
    // The last two parts of the path are the numbers: /proc/bus/usb/2/4 means bus 2, device 4.
    // "broken" has no such parts.
    tarvtest::WriteFile(USB_DEV_TAB, "sdq=/proc/bus/usb/1/3\nsdr=/proc/bus/usb/2/4\nsdx=broken\n");
    tarvtest::WriteFile("/dev/sdq", "");
    int bus = 0, dev = 0;
    ASSERT_EQ(TARVUSBIGetNumByName("sdr", &bus, &dev), 0);
    EXPECT_EQ(bus, 2);
    EXPECT_EQ(dev, 4);
    EXPECT_EQ(TARVUSBIGetNumByName("sdx", &bus, &dev), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("format error, szValue = [broken]"));
    EXPECT_EQ(TARVUSBIGetNumByName("sdy", &bus, &dev), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("fail to get the value for key [sdy]"));
    EXPECT_EQ(TARVUSBIGetNumByName(nullptr, &bus, &dev), -1);

    USB_DEV_INFO info{};
    ASSERT_EQ(TARVUSBDevGetInfo("sdq", &info), 0);
    EXPECT_STREQ(info.szIdentity, "abcd:1234:SER");
    // With the node present, the failure below comes from the unreadable table entry and not from
    // a missing device.
    tarvtest::WriteFile("/dev/sdx", "");
    EXPECT_EQ(TARVUSBDevGetInfo("sdx", &info), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_TRUE(tarvtest::SyslogContains("TARVUSBDevGetInfo: get devnum & busnum for [sdx]"));
}

TEST_F(UsbDevInfo, LookupInTheNameList)
{
    // The result tells whether the vendor was found, not the product. 1d6b succeeds yet leaves
    // both buffers alone, in keeping with the root hub above that shows the kernel's names.
    struct Case {
        unsigned long vendor, product;
        int result;
        const char *manufacturer, *productName;
    } cases[] = {
        {0xabcd, 0x1234, 0, "Listed Maker", "Listed Product"},
        // Letter case counts for a product line, not for the vendor line.
        {0xbeef, 0x00ff, 0, "Beef Vendor", "kept"},
        {0xbeef, 0x00fe, 0, "Beef Vendor", "Beef Gadget"},
        // Listed without the product: the product keeps what it held.
        {0xbeef, 0x0001, 0, "Beef Vendor", "kept"},
        {0x1111, 0x0001, -1, "kept", "kept"},
        {0x1d6b, 0x0002, 0, "kept", "kept"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.vendor);
        // Filled beforehand, so that a buffer the lookup leaves alone can be told from one it
        // writes.
        char m[32] = "kept", p[32] = "kept";
        EXPECT_EQ(TARVUSBDevLookup(c.vendor, m, sizeof(m), c.product, p, sizeof(p)), c.result);
        EXPECT_STREQ(m, c.manufacturer);
        EXPECT_STREQ(p, c.productName);
    }
    // Five bytes hold four letters and the terminator: "Listed Maker" is cut to "List" and the
    // call still succeeds.
    char small[5] = "", p[32] = "";
    EXPECT_EQ(TARVUSBDevLookup(0xabcd, small, sizeof(small), 0x1234, p, sizeof(p)), 0);
    EXPECT_STREQ(small, "List");
    EXPECT_EQ(TARVUSBDevLookup(0xabcd, nullptr, 0, 0x1234, p, sizeof(p)), -1);
}

TEST(UsbTokenValue, TheItemAfterTheKey)
{
    TLIBSZLIST *list = fstest::List({"Bus", "01", "Dev#", "3", "Spd"});
    EXPECT_STREQ(USBTokenValueGet(list, "Dev#"), "3");
    // The key is the last item, so no value follows it; the next check has no such key at all.
    // Both give null.
    EXPECT_EQ(USBTokenValueGet(list, "Spd"), nullptr);
    EXPECT_EQ(USBTokenValueGet(list, "Lev"), nullptr);
    TLIBCSzListFree(list);
}

TEST(UsbCardreader, FlagFileOrTheHotPlugRecord)
{
    disktest::SysBlock({"sdq", "sdr", "sds", "sdt"});
    tarvtest::WriteFile("/sys/block/sdq/device/tarv_cardreader", "1\n");
    tarvtest::WriteFile("/sys/block/sdr/device/tarv_cardreader", "0\n");
    // The record written below is this path without the leading /sys. The device entry of sds is a
    // link to it, so the link must be resolved before the two can match.
    const std::string real = "/sys/block/.devices/usb1/1-4/host6";
    tarvtest::MakeDirs(real);
    ASSERT_EQ(symlink(real.c_str(), "/sys/block/sds/device"), 0);
    tarvtest::MakeDirs("/sys/block/sdt/device");

    EXPECT_EQ(TARVUSBIsCardreader("sdq"), 1);
    EXPECT_EQ(TARVUSBIsCardreader("sdr"), 0);
    EXPECT_EQ(TARVUSBIsCardreader("sds"), 0);  // no record
    EXPECT_EQ(TARVUSBIsCardreader(nullptr), 0);
    // The record counts with or without its closing newline. sdt has a plain directory at another
    // path and must not match.
    for (const char *record : {"/block/.devices/usb1/1-4/host6\n", "/block/.devices/usb1/1-4/host6"}) {
        SCOPED_TRACE(record);
        tarvtest::WriteFile(USB_CARDREADER_FILE, record);
        EXPECT_EQ(TARVUSBIsCardreader("sds"), 1);
        EXPECT_EQ(TARVUSBIsCardreader("sdt"), 0);
    }
}

TEST(UsbHotPlugTables, APlantedTableIsNoTable)
{
    // Each hot-plug table, planted by another user before the system writes it: a link to a
    // file of root's that holds a table, a FIFO, the user's own table, a directory. None of
    // them is read (nor waited on), and each counts as no table at all.
    disktest::SysBlock({"sds"});
    const std::string real = "/sys/block/.devices/usb1/1-4/host6";
    tarvtest::MakeDirs(real);
    ASSERT_EQ(symlink(real.c_str(), "/sys/block/sds/device"), 0);
    for (const char *n : {"/dev/sdq", "/dev/sdv"})
        tarvtest::WriteFile(n, "");
    struct Table {
        const char *path;
        const char *text;
        // Gives 1 when the table is read and 0 when it is treated as absent, whichever reader is
        // behind it.
        std::function<int()> found;
    } tables[] = {
        {USB_DEV_TAB, "sdq=/usb/1/2\n", [] { return Enum(USB_DEV_KIND_DISK).count; }},
        {SATA_DEV_TAB, "sdv attached\n", [] { return Enum(USB_DEV_KIND_ESATA).count; }},
        {SATA_DEV_TAB, "sdv attached\n", [] { return TARVSATADevEnum(); }},
        {USB_CARDREADER_FILE, "/block/.devices/usb1/1-4/host6\n", [] { return TARVUSBIsCardreader("sds"); }},
    };
    for (const Table &t : tables) {
        // First the same text as a proper table: the 1 shows that it is well formed, so a 0
        // further down is due to the plant alone.
        tarvtest::WriteFile(t.path, t.text);
        EXPECT_EQ(t.found(), 1) << t.path << ": root's own table";
        for (const tarvtest::PlantCase &c : tarvtest::AllPlants()) {
            SCOPED_TRACE(std::string(t.path) + ": " + c.what);
            // Clears the good table or the plant of the round before, which may be a directory or
            // a FIFO.
            tarvtest::RemoveAll(t.path);
            ASSERT_TRUE(tarvtest::PlantAt(t.path, c.plant, t.text));
            tarvtest::WriteFile(tarvtest::kVictim, t.text);  // what the link would show
            // Otherwise a message from an earlier round could satisfy the check below.
            tarvtest::SyslogClear();
            EXPECT_EQ(t.found(), 0);
            EXPECT_TRUE(tarvtest::SyslogContains(std::string(t.path) + " is "));
        }
        // SATA_DEV_TAB comes up twice in the list, so its last plant must be gone before the path
        // is written again.
        tarvtest::RemoveAll(t.path);
    }
}

TEST(UsbBackupDisk, LayoutMarkerAndFileSystem)
{
    disktest::WriteDefaults(usbtest::kDefaults);
    // The code is stored once layout and type are accepted, before the marker decides: a wrong
    // marker returns -1 but leaves FS_TYPE_NTFS, while a wrong start, signature or type leaves 99.
    // For type 0x83 a file system found on the partition beats the configured default: ext4 is
    // reported although the default is ext3. Without one the default is used, and a default of
    // vfat gives FS_TYPE_UNKNOWN with result 0.
    struct Case {
        const char *what;
        usbtest::Part part;
        const char *mkfs;  // nullptr: none
        bool signature;
        const char *marker;
        const char *defaultFs;
        int result;
        int code;  // 99: none stored
    } cases[] = {
        {"fat32", usbtest::BackupPart(0x0B), "vfat", true, USB_BKP_MARKER, "ext4", 0, FS_TYPE_VFAT},
        {"ntfs", usbtest::BackupPart(0x07, 8 * usbtest::kMiB / 512), "ntfs", true, USB_BKP_MARKER, "ext4", 0,
         FS_TYPE_NTFS},
        {"ext4", usbtest::BackupPart(0x83, 16 * usbtest::kMiB / 512), "ext4", true, USB_BKP_MARKER, "ext3", 0,
         FS_TYPE_EXT4},
        {"linux without ext", usbtest::BackupPart(0x83, 8 * usbtest::kMiB / 512), nullptr, true, USB_BKP_MARKER,
         "ext3", 0, FS_TYPE_EXT3},
        {"default fs not usable", usbtest::BackupPart(0x83, 8 * usbtest::kMiB / 512), nullptr, true,
         USB_BKP_MARKER, "vfat", 0, FS_TYPE_UNKNOWN},
        {"start 2048", {0x0B, 2048, 40 * usbtest::kMiB / 512}, "vfat", true, USB_BKP_MARKER, "ext4", -1, 99},
        {"no signature", usbtest::BackupPart(0x0B), nullptr, false, USB_BKP_MARKER, "ext4", -1, 99},
        {"other type", usbtest::BackupPart(0x0C), nullptr, true, USB_BKP_MARKER, "ext4", -1, 99},
        {"other marker", usbtest::BackupPart(0x07, 8 * usbtest::kMiB / 512), "ntfs", true, "U6S5B4B3K2P1M0X",
         "ext4", -1, FS_TYPE_NTFS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tarvtest::WriteFile("/etc.defaults/tarvinfo.conf", std::string("defaultfs=\"") + c.defaultFs + "\"\n");
        // Just large enough for the partition to end with the image: 16065 + 81920 sectors for the
        // 40 MiB case, 50168320 bytes.
        const uint64_t size = (c.part.start + c.part.sectors) * 512;
        // Without the signature the partition entry is still written; only the last two bytes of
        // sector 0 stay zero.
        usbtest::Disk disk("sdq", size, {c.part}, c.signature);
        if (c.mkfs != nullptr)
            disk.Format(1, c.mkfs);
        // Written after formatting. The marker sits in sector 16064, just before a partition at
        // 16065 but inside the one that starts at 2048, where mkfs could overwrite it.
        disk.WriteMarker(c.marker);
        char buf[512];
        // Reset for each case, so that 99 afterwards means nothing was stored.
        FS_TYPE code = 99;
        EXPECT_EQ(TARVUSBBkpIsDevBkpDisk("/dev/sdq", buf, &code), c.result);
        EXPECT_EQ(code, c.code);
    }
    char buf[512];
    FS_TYPE code = 99;
    // No such disk was made, so reading its first sector fails and the log names the path.
    EXPECT_EQ(TARVUSBBkpIsDevBkpDisk("/dev/sdz", buf, &code), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("TARVReadOneSectorFromDev failed. szDevPath=[/dev/sdz]"));
    EXPECT_EQ(TARVUSBBkpIsDevBkpDisk(nullptr, buf, &code), -1);
}

}  // namespace

// The flash-memory update path on the in-memory flash, with the partitions' contents as
// regular files at "/dev/mtd0" ... that the real dd, cp and cksum read and write.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "libconfigupdate/execute.h"
#include "mtd_fake.h"
#include "tarv_test.h"
#include "updater/boot_patch.h"
#include "updater/flash_patch.h"
#include "updater/updater.h"

using flashtest::MtdFake;
using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::SyslogContains;
using tarvtest::WriteFile;

namespace {

constexpr uint32_t E = MtdFake::kErase;

// The record of the flash model's run that these tests play; each fixture starts it afresh.
UPDT_RUN g_run;

std::string Pattern(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 31 + seed * 7 + i / 509) & 0xFF);
    return s;
}

std::string Mtd(int i) { return "/dev/mtd" + std::to_string(i); }

UPDT_FIS_ENTRY Fis(const char *name, uint32_t base, uint32_t size, uint32_t length)
{
    UPDT_FIS_ENTRY e;
    memset(&e, 0, sizeof(e));
    memcpy(e.name, name, strnlen(name, sizeof(e.name)));
    e.flashBase = base;
    e.size = size;
    e.dataLength = length;
    return e;
}

void SetItems(const std::vector<std::pair<const char *, const char *>> &items)
{
    memset(g_run.patchInfo, 0, sizeof(g_run.patchInfo));
    for (size_t i = 0; i < items.size(); ++i) {
        g_run.patchInfo[i].szItemName = items[i].first;
        g_run.patchInfo[i].szFileName = items[i].second;
    }
    g_run.nPatchInfo = static_cast<int>(items.size());
}

void SetPatchDir(const std::string &dir)
{
    snprintf(g_run.szPatchDir, sizeof(g_run.szPatchDir), "%s", dir.c_str());
    tarvtest::MakeDirs(dir);
}

// The progress value of the record, or -1 when there is none.
int Progress()
{
    if (!Exists(UPDT_PROGRESS_FILE))
        return -1;
    const std::string r = ReadFile(UPDT_PROGRESS_FILE);
    return r.size() > 2 && r[0] == 'P' ? std::stoi(r.substr(2)) : -1;
}

// "/bin/dd" as a recording wrapper of the real one: each call also notes the progress
// value written before it.
class DdRecorder {
public:
    DdRecorder()
    {
        if (!Exists("/usr/libexec/dd.real")) {
            EXPECT_EQ(tarvtest::Run({"/bin/cp", "/bin/dd", "/usr/libexec/dd.real"}).status, 0);
        }
        standIn_ = std::make_unique<tarvtest::StandIn>(tarvtest::InstallStandIn("/bin/dd"));
        standIn_->Script("{ cat " UPDT_PROGRESS_FILE " 2>/dev/null || echo none; echo; } >> /tmp/dd.progress\n"
                         "exec /usr/libexec/dd.real \"$@\" 2>/dev/null");
        unlink("/tmp/dd.progress");
        unlink(UPDT_PROGRESS_FILE);
    }
    std::vector<std::string> Lines() const { return standIn_->CommandLines(); }
    // The progress values after each call: those the later calls saw, then the record.
    std::vector<int> ProgressAfterEach() const
    {
        std::vector<int> seen;
        std::string all = Exists("/tmp/dd.progress") ? ReadFile("/tmp/dd.progress") : "";
        size_t pos = 0;
        bool first = true;
        while ((pos = all.find('\n', pos)) != std::string::npos || !all.empty()) {
            const size_t end = all.find('\n');
            const std::string rec = all.substr(0, end);
            all.erase(0, end == std::string::npos ? all.size() : end + 1);
            if (rec.empty())
                continue;
            if (!first)
                seen.push_back(rec[0] == 'P' ? std::stoi(rec.substr(2)) : -1);
            first = false;
            pos = 0;
        }
        if (!first)
            seen.push_back(Progress());
        return seen;
    }

private:
    std::unique_ptr<tarvtest::StandIn> standIn_;
};

const char *const kNames[8] = {"uboot", "kernel", "rootfs", "tarvcfg", "vendor", "apps", "RedBoot Config",
                               "FIS Directory"};
const char *const kFiles[8] = {"uboot.img", "zImage", "rd.gz", "cfg.img", "vendor.img", "apps.img", "rbcfg.img",
                               "fis.img"};
const UPDT_MTD_DEVICE kDevices[] = {
    {"uboot", "/dev/mtd0"},  {"kernel", "/dev/mtd1"}, {"rootfs", "/dev/mtd2"},         {"tarvcfg", "/dev/mtd3"},
    {"vendor", "/dev/mtd4"}, {"apps", "/dev/mtd5"},   {"RedBoot Config", "/dev/mtd6"}, {"FIS Directory", "/dev/mtd7"},
    {nullptr, nullptr}};

// The fixed layout: partitions of 2, 3, 4, 1, 6, 5, 1 and 1 erase units, each holding
// one unit of data (a patterned file of that length at "/dev/mtd<i>").
class FlashFixedLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldTimeout_ = updt::ExecuteTimeoutSet(60);
        UPDTRunInit(&g_run);
        g_run.blGroupUpdate = 0;
        g_run.eraseBlockSize = 0;
        UPDTCopyProgressTotalSet(&g_run, 0);
        std::vector<std::pair<const char *, const char *>> items;
        for (int i = 0; i < 8; ++i)
            items.emplace_back(kNames[i], kFiles[i]);
        SetItems(items);
        SetPatchDir(patch_);
        UPDTMtdDeviceTableSet(&g_run, kDevices);
        for (int i = 0; i < 8; ++i) {
            before_[i] = Pattern(E, 100 + i);
            WriteFile(Mtd(i), before_[i]);
        }
    }
    void TearDown() override
    {
        UPDTMtdDeviceTableSet(&g_run, nullptr);
        updt::ExecuteTimeoutSet(oldTimeout_);
        g_run.blGroupUpdate = 0;
    }
    // Records from the flash, the items filled from them.
    void ReadLayout()
    {
        ASSERT_EQ(UPDTMSysGetPartitionInfo(&g_run, parts_), 8);
        ASSERT_EQ(UPDTMSysInitPatchInfo(&g_run, parts_, 8), 0);
    }

    MtdFake flash_{{2, 3, 4, 1, 6, 5, 1, 1}, {E, E, E, E, E, E, E, E}};
    std::string patch_ = "/tmp/patch";
    std::array<std::string, 8> before_;
    UPDT_FIS_ENTRY parts_[8];
    unsigned oldTimeout_ = 0;
};

TEST(FlashAdjust, BlocksMoveToTheItemsThatNeedThem)
{
    struct Item {
        const char *name;
        int32_t balance;
        uint32_t start, size;
    };
    struct Want {
        int32_t balance, delta;
        uint32_t start, size;
        int32_t present;
    };
    const struct Case {
        const char *what;
        std::vector<Item> in;
        int result;
        std::vector<Want> out;
    } cases[] = {
        {"a donor behind, the partitions between them shift",
         {{"a", -2, 0, 2 * E}, {"c", 0, 2 * E, E}, {"tarvcfg", 0, 3 * E, E}, {"b", 5, 4 * E, 7 * E}, {"d", 0, 11 * E, E}},
         0,
         {{0, 2, 0, 4 * E, 1},
          {0, 0, 4 * E, E, 1},
          {0, 0, 3 * E, E, 0},
          {3, -2, 6 * E, 5 * E, 1},
          {0, 0, 11 * E, E, 0}}},
        {"fixed partitions and the boot loader never give",
         {{"a", -1, 0, E}, {"VENDOR", 10, E, 12 * E}, {"RedBoot.msys", 8, 13 * E, 9 * E}, {"b", 2, 22 * E, 3 * E}},
         0,
         {{0, 1, 0, 2 * E, 1}, {10, 0, E, 12 * E, 0}, {8, 0, 14 * E, 9 * E, 1}, {1, -1, 23 * E, 2 * E, 1}}},
        {"no donor left", {{"a", -1, 0, E}, {"vendor", 5, E, 6 * E}, {"b", 0, 7 * E, E}}, -1, {}},
    };
    g_run.eraseBlockSize = E;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<UPDT_PATCH_INFO> items(c.in.size());
        for (size_t i = 0; i < c.in.size(); ++i) {
            items[i] = {};
            items[i].szItemName = c.in[i].name;
            items[i].balance = c.in[i].balance;
            items[i].flashStart = c.in[i].start;
            items[i].partitionSize = c.in[i].size;
        }
        tarvtest::SyslogClear();
        ASSERT_EQ(ErrUPDTAdjustPartitionSize(&g_run, items.data(), static_cast<int>(items.size())), c.result);
        if (c.result != 0) {
            EXPECT_TRUE(SyslogContains("negative balance"));
            continue;
        }
        for (size_t i = 0; i < c.out.size(); ++i) {
            SCOPED_TRACE(c.in[i].name);
            EXPECT_EQ(items[i].balance, c.out[i].balance);
            EXPECT_EQ(items[i].blockDelta, c.out[i].delta);
            EXPECT_EQ(items[i].flashStart, c.out[i].start);
            EXPECT_EQ(items[i].partitionSize, c.out[i].size);
            EXPECT_EQ(items[i].present, c.out[i].present);
        }
    }
}

TEST_F(FlashFixedLayout, PartitionRecordsComeFromTheFlashLayout)
{
    ASSERT_EQ(UPDTMSysGetPartitionInfo(&g_run, parts_), 8);
    const uint32_t units[8] = {2, 3, 4, 1, 6, 5, 1, 1};
    uint32_t base = 0;
    for (int i = 0; i < 8; ++i) {
        EXPECT_STREQ(parts_[i].name, kNames[i]);
        EXPECT_EQ(parts_[i].flashBase, base);
        EXPECT_EQ(parts_[i].size, units[i] * E);
        EXPECT_EQ(parts_[i].dataLength, E);
        base += units[i] * E;
    }
    const struct {
        const char *request, *line;
    } failures[] = {{"open", "fail to open /dev/mtd0, errno = 5"},
                    {"layout", "fail to get partition information, errno = 5"}};
    for (const auto &f : failures) {
        flash_.fail = {f.request};
        tarvtest::SyslogClear();
        EXPECT_EQ(UPDTMSysGetPartitionInfo(&g_run, parts_), -1) << f.request;
        EXPECT_TRUE(SyslogContains(f.line)) << f.request;
    }
}

TEST_F(FlashFixedLayout, ImagesMustFitTheFlash)
{
    ASSERT_EQ(UPDTMSysGetPartitionInfo(&g_run, parts_), 8);
    // The kernel is missing: its data stays what the flash holds (4 units); the rest of
    // the 967 units go to one sparse image, the other partitions holding nothing.
    for (UPDT_FIS_ENTRY &p : parts_)
        p.dataLength = 0;
    parts_[1].dataLength = 3 * E + 1;
    for (const auto &[bytes, result] : {std::pair<uint64_t, int>{963ull * E, 0}, {963ull * E + 1, -1}}) {
        SCOPED_TRACE(bytes);
        tarvtest::Run({"/usr/bin/truncate", "-s", std::to_string(bytes), patch_ + "/rd.gz"});
        tarvtest::SyslogClear();
        EXPECT_EQ(UPDTMSysInitPatchInfo(&g_run, parts_, 8), result);
        EXPECT_EQ(g_run.patchInfo[1].present, 0);
        EXPECT_EQ(g_run.patchInfo[1].dataSize, 3 * E + 1);
        EXPECT_EQ(g_run.patchInfo[1].balance, 3 - 4);
        EXPECT_EQ(g_run.patchInfo[2].present, 1);
        if (result != 0) {
            EXPECT_TRUE(SyslogContains("the binary size exceeds flash size limit(total = 968 blocks)"));
        }
    }
    EXPECT_TRUE(SyslogContains("file [zImage] not included in the patch package "));
}

TEST_F(FlashFixedLayout, OnlyTheItemsThatNeedItAreWritten)
{
    const std::string kernel = Pattern(2 * E + 5, 1), apps = Pattern(100, 2);
    WriteFile(patch_ + "/zImage", kernel);
    WriteFile(patch_ + "/apps.img", apps);
    ReadLayout();
    DdRecorder dd;
    int repartitioned = 0;
    ASSERT_EQ(UPDTMSysDoPatch(&g_run, parts_, 8, &repartitioned), 0);
    EXPECT_EQ(repartitioned, 0);
    EXPECT_EQ(dd.Lines(), (std::vector<std::string>{"if=/tmp/patch/zImage of=/dev/mtd1 bs=16384",
                                                    "if=/tmp/patch/apps.img of=/dev/mtd5 bs=16384"}));
    EXPECT_EQ(dd.ProgressAfterEach(), (std::vector<int>{70, 90}));
    for (int i = 0; i < 8; ++i) {
        const std::string want = i == 1 ? kernel : i == 5 ? apps : before_[i];
        EXPECT_TRUE(ReadFile(Mtd(i)) == want) << Mtd(i);
    }
    EXPECT_TRUE(flash_.requests.empty());
}

TEST_F(FlashFixedLayout, TooLargeImageRepartitionsAndRollBackRestoresAll)
{
    // The kernel needs 4 units of its 3; "apps" (5 units, 1 of data) has the most to spare.
    // "RedBoot Config" is short of a whole unit, which still counts as one.
    const std::string kernel = Pattern(3 * E + 1, 3), rootfs = Pattern(E / 2, 4);
    WriteFile(patch_ + "/zImage", kernel);
    WriteFile(patch_ + "/rd.gz", rootfs);
    flash_.sizes[6] = E - 100;
    flash_.lengths[6] = 0;
    ReadLayout();
    ASSERT_EQ(g_run.patchInfo[1].balance, -1);

    ASSERT_EQ(UPDTBackupOldPartition(&g_run, parts_, 8), 0);
    EXPECT_EQ(Progress(), 30 + 5 * 7);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(ReadFile(patch_ + "/b@ckup/mtd_" + kNames[i]) == before_[i]) << kNames[i];

    DdRecorder dd;
    int repartitioned = 0;
    tarvtest::SyslogClear();
    ASSERT_EQ(UPDTMSysDoPatch(&g_run, parts_, 8, &repartitioned), 0);
    EXPECT_TRUE(SyslogContains("NEED RE-PARTITION!!"));
    EXPECT_EQ(repartitioned, 1);
    EXPECT_EQ(flash_.requests, (std::vector<std::string>{"format 967", "partition 2 4 4 1 6 4 1 1"}));
    EXPECT_EQ(flash_.UnitSizes(), (std::array<uint32_t, 8>{2, 4, 4, 1, 6, 4, 1, 1}));
    ASSERT_EQ(dd.Lines().size(), 8u);
    EXPECT_EQ(dd.Lines()[0], "if=/tmp/patch/b@ckup/mtd_uboot of=/dev/mtd0 bs=16384");
    EXPECT_EQ(dd.Lines()[1], "if=/tmp/patch/zImage of=/dev/mtd1 bs=16384");
    EXPECT_EQ(dd.Lines()[7], "if=/tmp/patch/b@ckup/mtd_FIS Directory of=/dev/mtd7 bs=16384");
    EXPECT_EQ(dd.ProgressAfterEach(), (std::vector<int>{65, 70, 75, 80, 85, 90, 95, 100}));
    for (int i = 0; i < 8; ++i) {
        const std::string want = i == 1 ? kernel : i == 2 ? rootfs : before_[i];
        EXPECT_TRUE(ReadFile(Mtd(i)) == want) << Mtd(i);
    }

    ASSERT_EQ(UPDTMSysRollBack(&g_run, parts_, 8, repartitioned), 0);
    EXPECT_EQ(flash_.UnitSizes(), (std::array<uint32_t, 8>{2, 3, 4, 1, 6, 5, 1, 1}));
    EXPECT_EQ(flash_.requests.back(), "partition 2 3 4 1 6 5 1 1");
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(ReadFile(Mtd(i)) == before_[i]) << Mtd(i);
    EXPECT_EQ(Progress(), 100);
}

TEST_F(FlashFixedLayout, RepartitionFailuresChangeNothing)
{
    WriteFile(patch_ + "/zImage", Pattern(3 * E + 1, 3));
    ReadLayout();
    const struct {
        const char *what;
        int group;
        const char *fail;
        const char *line;
    } cases[] = {
        {"-g without every image", 1, "", "failed to update. [/tmp/patch/uboot.img] does not exist"},
        {"re-partition refused", 0, "partition", "fail to resize"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        g_run.blGroupUpdate = c.group;
        flash_.fail = {c.fail};
        flash_.requests.clear();
        DdRecorder dd;
        tarvtest::SyslogClear();
        int repartitioned = 0;
        EXPECT_EQ(UPDTMSysDoPatch(&g_run, parts_, 8, &repartitioned), -1);
        EXPECT_EQ(repartitioned, 0);
        EXPECT_TRUE(SyslogContains(c.line));
        EXPECT_TRUE(dd.Lines().empty());
        if (c.group) {
            EXPECT_TRUE(flash_.requests.empty());
        }
        for (int i = 0; i < 8; ++i)
            EXPECT_TRUE(ReadFile(Mtd(i)) == before_[i]) << Mtd(i);
    }
}

TEST_F(FlashFixedLayout, NamesAndPathsStayWhatTheyAre)
{
    // Quoted, a patch directory or partition name is one word: nothing of it runs.
    SetPatchDir("/tmp/p a$(touch /tmp/x)");
    const UPDT_MTD_DEVICE devices[] = {{"a b", "/dev/mtd0"}, {"abcdefghijklmnop", "/dev/mtd1"}, {nullptr, nullptr}};
    UPDTMtdDeviceTableSet(&g_run, devices);
    UPDT_FIS_ENTRY parts[2] = {Fis("a b", 0, 2 * E, E), Fis("", E * 2, 2 * E, E)};
    memcpy(parts[1].name, "abcdefghijklmnop", 16);  // all 16 bytes, no NUL
    parts[1].flashBase = 0x41414141;
    EXPECT_EQ(GetIdxByName("ABCDEFGHIJKLMNOP", parts, 2), 1);

    ASSERT_EQ(UPDTBackupOldPartition(&g_run, parts, 2), 0);
    EXPECT_TRUE(ReadFile("/tmp/p a$(touch /tmp/x)/b@ckup/mtd_a b") == before_[0]);
    EXPECT_TRUE(ReadFile("/tmp/p a$(touch /tmp/x)/b@ckup/mtd_abcdefghijklmnop") == before_[1]);
    WriteFile(Mtd(0), "changed");
    WriteFile(Mtd(1), "changed");
    ASSERT_EQ(UPDTMSysRollBack(&g_run, parts, 2, 0), 0);
    EXPECT_TRUE(ReadFile(Mtd(0)) == before_[0]);
    EXPECT_TRUE(ReadFile(Mtd(1)) == before_[1]);
    EXPECT_FALSE(Exists("/tmp/x"));

    for (const char *bad : {"../x", "a/b", "..", ""}) {
        SCOPED_TRACE(bad);
        UPDT_FIS_ENTRY one[1] = {Fis(bad, 0, E, E)};
        DdRecorder dd;
        int repartitioned = 0;
        EXPECT_EQ(UPDTBackupOldPartition(&g_run, one, 1), -1);
        EXPECT_EQ(UPDTMSysRollBack(&g_run, one, 1, 0), -1);
        EXPECT_EQ(UPDTMSysDoPatch(&g_run, one, 1, &repartitioned), -1);
        EXPECT_TRUE(dd.Lines().empty());
        EXPECT_TRUE(Exists("/tmp/p a$(touch /tmp/x)/b@ckup/mtd_a b")) << "the backup folder is kept";
    }
    EXPECT_FALSE(Exists("/tmp/p a$(touch /tmp/x)/x"));
}

// A RedBoot layout: the boot loader, a kernel and the directory.
class FlashRedBoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldTimeout_ = updt::ExecuteTimeoutSet(60);
        UPDTRunInit(&g_run);
        tarvtest::InstallCksumTool();
        SetItems({{"RedBoot", "RedBoot.msys"}, {"kernel", "zImage"}, {"FIS Directory", "fis.img"}});
        SetPatchDir(patch_);
        UPDTMtdDeviceTableSet(&g_run, devices_);
        flash_.Info("/dev/mtd2", E, E);
        flash_.Info("/dev/mtd0", 2 * E, E);
        WriteFile(patch_ + "/RedBoot.msys", loader_);
        WriteFile(patch_ + "/zImage", Pattern(E + 1, 9));
        WriteFile("/dev/mtd0", loader_ + std::string(2 * E - loader_.size(), '\xFF'));
    }
    void TearDown() override
    {
        UPDTMtdDeviceTableSet(&g_run, nullptr);
        updt::ExecuteTimeoutSet(oldTimeout_);
    }
    static bool NoBufferLeft()
    {
        return tarvtest::NamesWithPrefix("/tmp", "imgbuff").empty();
    }

    const UPDT_MTD_DEVICE devices_[4] = {
        {"RedBoot", "/dev/mtd0"}, {"kernel", "/dev/mtd1"}, {"FIS Directory", "/dev/mtd2"}, {nullptr, nullptr}};
    UPDT_FIS_ENTRY fis_[3] = {Fis("RedBoot", 0, 2 * E, 1000), Fis("kernel", 2 * E, 4 * E, 3 * E),
                              Fis("FIS Directory", 6 * E, E, 256)};
    MtdFake flash_{{1, 1, 1, 1, 1, 1, 1, 1}, {}};
    std::string loader_ = Pattern(E + 300, 5);
    // The image is copied through the shell: its path stays one word.
    std::string patch_ = "/tmp/r b$(touch /tmp/x)";
    unsigned oldTimeout_ = 0;
};

TEST_F(FlashRedBoot, UnchangedBootLoaderIsSkipped)
{
    tarvtest::SyslogClear();
    ASSERT_EQ(UPDTInitPatchInfo(&g_run, fis_, 3), 0);
    EXPECT_TRUE(SyslogContains("Skipping RedBoot.msys due to the checksum matches"));
    EXPECT_EQ(g_run.eraseBlockSize, E);
    EXPECT_EQ(g_run.patchInfo[0].present, 0);
    EXPECT_EQ(g_run.patchInfo[0].dataSize, 1000u);
    EXPECT_EQ(g_run.patchInfo[1].present, 1);
    EXPECT_EQ(g_run.patchInfo[1].dataSize, E + 1);
    EXPECT_EQ(g_run.patchInfo[1].balance, 4 - 2);
    EXPECT_EQ(g_run.patchInfo[1].flashStart, 2 * E);
    EXPECT_EQ(g_run.patchInfo[2].present, 0);
    EXPECT_TRUE(NoBufferLeft());
    EXPECT_FALSE(Exists("/tmp/x"));

    WriteFile(patch_ + "/RedBoot.msys", Pattern(E + 300, 6));
    ASSERT_EQ(UPDTInitPatchInfo(&g_run, fis_, 3), 0);
    EXPECT_EQ(g_run.patchInfo[0].present, 1);
    EXPECT_EQ(g_run.patchInfo[0].dataSize, E + 300);
    EXPECT_TRUE(NoBufferLeft());
}

TEST_F(FlashRedBoot, PlantedLinkAtTheOldBufferNameIsLeftAlone)
{
    WriteFile("/etc/precious", "keep me");
    ASSERT_EQ(symlink("/etc/precious", "/tmp/imgbuff.tmp"), 0);
    ASSERT_EQ(UPDTInitPatchInfo(&g_run, fis_, 3), 0);
    EXPECT_EQ(ReadFile("/etc/precious"), "keep me");
    EXPECT_EQ(g_run.patchInfo[0].present, 0);
}

TEST_F(FlashRedBoot, LayoutWithoutFlashIsRefused)
{
    const struct {
        const char *what;
        UPDT_FIS_ENTRY dir;
    } cases[] = {{"directory below the boot loader", Fis("FIS Directory", 0, E, 256)},
                 {"directory of size 0", Fis("FIS Directory", 6 * E, 0, 256)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fis_[0].flashBase = 0;
        fis_[2] = c.dir;
        tarvtest::SyslogClear();
        EXPECT_EQ(UPDTInitPatchInfo(&g_run, fis_, 3), -1);
        EXPECT_TRUE(SyslogContains("flashsize == 0"));
    }
    flash_.info.clear();
    tarvtest::SyslogClear();
    EXPECT_EQ(UPDTInitPatchInfo(&g_run, fis_, 3), -1);
    EXPECT_TRUE(SyslogContains("fail to get device info"));
}

TEST_F(FlashRedBoot, ChecksumNeedsACleanRun)
{
    char sum[16], len[16];
    ASSERT_EQ(UPDTFileCksumGet("/dev/mtd0", sum, len), 0);
    EXPECT_EQ(std::string(len), std::to_string(2 * E));
    EXPECT_EQ(UPDTFileCksumGet("/dev/no-such-mtd", sum, len), -1);
    EXPECT_TRUE(SyslogContains("Fail to get checksum of /dev/no-such-mtd"));
}

class FlashCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        UPDTRunInit(&g_run);
        UPDTCopyProgressTotalSet(&g_run, 0);
    }
    void TearDown() override { UPDTCopyProgressTotalSet(&g_run, 0); }
};

TEST_F(FlashCopy, CopyAndCompareInChunks)
{
    const std::string data = Pattern(10000, 1);
    std::string other = data;
    other[7000] ^= 1;
    const struct Case {
        const char *what;
        bool copy;  // else compare
        std::string first, second;
        int64_t length;
        size_t chunk;
        int result;
        const char *line;
    } cases[] = {
        {"copy", true, data, std::string(12000, 'x'), 10000, 4096, 0, nullptr},
        {"equal", false, data, data, 10000, 4096, 0, nullptr},
        {"different", false, data, other, 10000, 4096, -1, "vs [/tmp/b] error at offset 0x7000"},
        {"copy from a short file", true, data, "", 10001, 4096, -1,
         "read file [/tmp/a] only 10000 bytes, 10001 bytes needed"},
        {"compare a short file", false, data, data, 10001, 3000, -1,
         "read file [/tmp/a] only 10000 bytes, 10001 bytes needed"},
        // Reading goes on to the end of the first file: one longer than length fails too,
        // and the copy writes nothing past length onto the partition.
        {"copy from a longer file", true, data, std::string(12000, 'x'), 9999, 4096, -1,
         "read file [/tmp/a] only 10000 bytes, 9999 bytes needed"},
        {"copy from a longer file, length inside a chunk", true, data, std::string(12000, 'x'), 5000, 4096, -1,
         "read file [/tmp/a] only 10000 bytes, 5000 bytes needed"},
        {"compare a longer file", false, data, data, 9999, 4096, -1,
         "read file [/tmp/a] only 10000 bytes, 9999 bytes needed"},
        {"second file shorter", false, data, data.substr(0, 9000), 10000, 4096, -1, "error at offset 0x9000"},
        {"chunk 0", false, data, data, 10000, 0, -1, nullptr},
        {"length 0", true, data, data, 0, 4096, -1, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("/tmp/a", c.first);
        WriteFile("/tmp/b", c.second);
        tarvtest::SyslogClear();
        const int r = c.copy ? UPDTCopyFile(&g_run, "/tmp/a", "/tmp/b", c.length, c.chunk)
                             : UPDTVerifyFile(&g_run, "/tmp/a", "/tmp/b", c.length, c.chunk);
        EXPECT_EQ(r, c.result);
        if (c.line != nullptr) {
            EXPECT_TRUE(SyslogContains(c.line));
        }
        if (c.copy && c.result == 0) {
            EXPECT_TRUE(ReadFile("/tmp/b") == data + std::string(2000, 'x'));
        }
        if (c.copy && c.length > 0 && c.length < static_cast<int64_t>(c.first.size())) {
            const size_t n = static_cast<size_t>(c.length);
            EXPECT_TRUE(ReadFile("/tmp/b") == data.substr(0, n) + std::string(12000 - n, 'x'));
        }
    }
    EXPECT_FALSE(Exists(UPDT_PROGRESS_FILE)) << "no total, no progress";

    unlink("/tmp/missing");
    EXPECT_EQ(UPDTCopyFile(&g_run, "/tmp/a", "/tmp/missing", 10000, 4096), -1);
    EXPECT_FALSE(Exists("/tmp/missing"));
    EXPECT_TRUE(SyslogContains("open [/tmp/missing] error: (2) No such file or directory."));
}

TEST_F(FlashCopy, ProgressRunsFrom60To100)
{
    const std::string data = Pattern(8192, 2);
    WriteFile("/tmp/a", data);
    WriteFile("/tmp/b", std::string(8192, '\0'));
    UPDTCopyProgressTotalSet(&g_run, 2 * 8192);
    ASSERT_EQ(UPDTCopyFile(&g_run, "/tmp/a", "/tmp/b", 8192, 4096), 0);
    EXPECT_EQ(Progress(), 80);
    ASSERT_EQ(UPDTVerifyFile(&g_run, "/tmp/a", "/tmp/b", 8192, 4096), 0);
    EXPECT_EQ(Progress(), 100);
}

TEST(FlashLookups, NamesAndDevices)
{
    struct mtd_info_user info;
    tarvtest::SyslogClear();
    EXPECT_EQ(TARVMTDGetDeviceInfo("/dev/mtd0", &info, 31), -1);
    EXPECT_TRUE(SyslogContains("parameter error"));

    const UPDT_FIS_ENTRY parts[2] = {Fis("RedBoot", 0, E, 0), Fis("FIS Directory", E, E, 0)};
    EXPECT_EQ(GetIdxByName("fis directory", parts, 2), 1);
    EXPECT_EQ(GetIdxByName("FIS", parts, 2), -1);
    EXPECT_TRUE(SyslogContains("unknown partition name [FIS]"));

    UPDTMtdDeviceTableSet(&g_run, nullptr);
    tarvtest::SyslogClear();
    EXPECT_EQ(SzUPDTGetDeviceByName(&g_run, "RedBoot"), nullptr);
    EXPECT_TRUE(SyslogContains("unknown partition name [RedBoot]"));

    g_run.eraseBlockSize = 0;
    UPDT_PATCH_INFO item = {};
    EXPECT_EQ(UPDTInitPatchItem(&g_run, &item, &parts[0]), -1) << "no erase size";
}

}  // namespace

/*
 * Checks how space records travel between memory and SPACE_META_FILE: a linked list is built,
 * dumped to the file, read back through filters and compared with what went in. Meta makes the
 * records, DumpThree writes the common set of three, and All turns a returned list into plain
 * values that can be compared at once. The tests share the real directory /tmp/space, so the
 * fixture puts it into a known state first. Lists handed out by the library belong to the test,
 * which frees them with TARVSpaceMetaListFree.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tarv/error.h"
#include "tarv/space.h"
#include "tarv_test.h"

namespace {

using tarvtest::ReadFile;
using tarvtest::WriteFile;

// Fills a fresh record through snprintf, which cuts a text longer than its field and still
// terminates it. The caller owns the record until it is pushed; after that, freeing the list frees
// it too.
SPACE_META *Meta(const char *path, const char *desc, const char *reuse)
{
    SPACE_META *m = TARVSpaceMetaAlloc();
    snprintf(m->szPath, sizeof(m->szPath), "%s", path);
    snprintf(m->szDesc, sizeof(m->szDesc), "%s", desc);
    snprintf(m->szReuseSpaceId, sizeof(m->szReuseSpaceId), "%s", reuse);
    return m;
}

// Holds copies of a record's texts, so the values stay usable after the list is freed. The
// defaulted comparison lets whole vectors be compared in one expectation, order included.
struct Fields {
    std::string path, desc, reuse;
    bool operator==(const Fields &) const = default;
};

// Walks the next pointers without freeing anything; a null list gives an empty vector, so "nothing
// found" needs no case of its own.
std::vector<Fields> All(SPACE_META *list)
{
    std::vector<Fields> out;
    for (; list != nullptr; list = list->next)
        out.push_back({list->szPath, list->szDesc, list->szReuseSpaceId});
    return out;
}

class SpaceMeta : public ::testing::Test {
protected:
    void SetUp() override
    {
        tarvtest::MakeDirs("/tmp/space");
        // The mode is set explicitly, so that it depends neither on the umask nor on a directory
        // left by something else. Ownership and mode matter: the library refuses a directory that
        // another user controls.
        chmod("/tmp/space", 0755);
    }
    // Three spaces, dumped.
    static void DumpThree()
    {
        // The descriptions differ on purpose: one holds quotes that must survive the file's own
        // quoting, one is empty, one is plain. Filters and order checks in other tests rely on
        // these exact values.
        SPACE_META *list = nullptr;
        TARVSpaceMetaPush(&list, Meta("/dev/md2", "say \"hi\"", "reuse_1"));
        TARVSpaceMetaPush(&list, Meta("/dev/vg1/volume_1", "", "reuse_2"));
        TARVSpaceMetaPush(&list, Meta("/dev/md3", "backup", "reuse_3"));
        // A failed assertion leaves only this helper; the calling test goes on and then fails on
        // its own counts.
        ASSERT_EQ(TARVSpaceMetaDump2File(list), 0);
        TARVSpaceMetaListFree(list);
    }
};

TEST_F(SpaceMeta, WithoutAFileThereAreNoRecords)
{
    // An address that is never dereferenced: it only shows whether the call wrote to the out
    // pointer. With no records the count is 0 and the pointer stays as it was, so a caller must
    // set it to null beforehand.
    SPACE_META *untouched = reinterpret_cast<SPACE_META *>(0x1);
    EXPECT_EQ(TARVSpaceMetaEnum(nullptr, &untouched), 0);
    EXPECT_EQ(untouched, reinterpret_cast<SPACE_META *>(0x1));
    SPACE_META *list = nullptr;
    // Unlike the listing, which reports no records as 0, asking for one path that is not there is
    // a failure with its own error code.
    EXPECT_EQ(TARVSpaceMetaGet("/dev/md2", &list), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_SECTION_NOT_FOUND);
    EXPECT_EQ(list, nullptr);

    // A missing directory counts the same as a missing file: no records, and no error.
    tarvtest::RemoveAll("/tmp/space");
    EXPECT_EQ(TARVSpaceMetaEnum(nullptr, &untouched), 0);
    EXPECT_EQ(untouched, reinterpret_cast<SPACE_META *>(0x1));
}

TEST_F(SpaceMeta, DumpWritesOneSectionPerRecord)
{
    SPACE_META *one = Meta("/dev/md2", "d", "reuse_1");
    ASSERT_EQ(TARVSpaceMetaDump2File(one), 0);
    // The path is the section name, and each key stands on its own line after a tab and a space.
    EXPECT_EQ(ReadFile(SPACE_META_FILE), "[/dev/md2]\n\t desc=\"d\"\n\t reuse_space_id=\"reuse_1\"\n");
    struct stat st;
    ASSERT_EQ(stat(SPACE_META_FILE, &st), 0);
    // The mask drops the file type bits from st_mode and keeps the permissions, here those of a
    // newly made file.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    TARVSpaceMetaListFree(one);

    // A null list is a valid dump of no records: it succeeds and the section written before is
    // gone.
    ASSERT_EQ(TARVSpaceMetaDump2File(nullptr), 0);
    EXPECT_EQ(ReadFile(SPACE_META_FILE), "");
}

TEST_F(SpaceMeta, ReadsBackWhatWasDumpedInListOrder)
{
    DumpThree();
    SPACE_META *list = nullptr;
    ASSERT_EQ(TARVSpaceMetaEnum(nullptr, &list), 3);
    EXPECT_EQ(All(list), (std::vector<Fields>{{"/dev/md2", "say \"hi\"", "reuse_1"},
                                              {"/dev/vg1/volume_1", "", "reuse_2"},
                                              {"/dev/md3", "backup", "reuse_3"}}));
    TARVSpaceMetaListFree(list);
    // Without an out pointer the call only counts, so there is nothing to free.
    EXPECT_EQ(TARVSpaceMetaEnum(nullptr, nullptr), 3);
}

TEST_F(SpaceMeta, Filters)
{
    DumpThree();
    // A filter holds path, reuse id and description, in that order. Null leaves a field untested,
    // while an empty string asks for an empty value: the fourth row finds only volume_1. Set
    // fields must all match, so /dev/md3 with the description "other" finds nothing, as its
    // description is "backup".
    struct Case {
        SPACE_META_FILTER filter;
        std::vector<std::string> paths;
    } cases[] = {
        {{nullptr, "reuse_2", nullptr}, {"/dev/vg1/volume_1"}},
        {{"/dev/md3", nullptr, "backup"}, {"/dev/md3"}},
        {{"/dev/md3", nullptr, "other"}, {}},
        {{nullptr, nullptr, ""}, {"/dev/vg1/volume_1"}},
        {{"/dev/md9", nullptr, nullptr}, {}},
    };
    for (const auto &c : cases) {
        SPACE_META *list = nullptr;
        const int n = TARVSpaceMetaEnum(&c.filter, &list);
        std::vector<std::string> paths;
        for (const auto &f : All(list))
            paths.push_back(f.path);
        EXPECT_EQ(paths, c.paths);
        EXPECT_EQ(n, static_cast<int>(c.paths.size()));

        // The same filter over a list in memory finds the first of them.
        SPACE_META *all = nullptr;
        ASSERT_EQ(TARVSpaceMetaEnum(nullptr, &all), 3);
        SPACE_META *found = nullptr;
        // The search reports 1 or 0, not a count. found starts out null, so it is read only where
        // a match is expected, and before the list it was found in is freed.
        EXPECT_EQ(TARVSpaceMetaSearch(&c.filter, all, &found), c.paths.empty() ? 0 : 1);
        if (!c.paths.empty()) {
            EXPECT_EQ(std::string(found->szPath), c.paths[0]);
        }
        TARVSpaceMetaListFree(all);
        TARVSpaceMetaListFree(list);
    }
    SPACE_META *list = nullptr;
    // Success is 0 here, not the number of records.
    ASSERT_EQ(TARVSpaceMetaGet("/dev/md2", &list), 0);
    EXPECT_EQ(All(list), (std::vector<Fields>{{"/dev/md2", "say \"hi\"", "reuse_1"}}));
    TARVSpaceMetaListFree(list);

    // Clearing the code first proves that the one read below comes from this call. The return
    // value alone cannot tell bad parameters from no match, since both give 0.
    TLIBCErrSetCode(0);
    EXPECT_EQ(TARVSpaceMetaSearch(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST_F(SpaceMeta, ALineBreakInADescriptionAddsNoSection)
{
    SPACE_META *list = nullptr;
    // Written as it stands, this description would open a section /dev/md9 with a reuse id of its
    // own. The dump turns each line break character into one space, so "a\r\nb" comes back with
    // two spaces, while the tab is kept.
    TARVSpaceMetaPush(&list, Meta("/dev/md2", "x\n[/dev/md9]\n\t reuse_space_id=\"reuse_7\"", "reuse_1"));
    TARVSpaceMetaPush(&list, Meta("/dev/md3", "a\r\nb", "reuse_2"));
    ASSERT_EQ(TARVSpaceMetaDump2File(list), 0);
    TARVSpaceMetaListFree(list);

    list = nullptr;
    ASSERT_EQ(TARVSpaceMetaEnum(nullptr, &list), 2);
    EXPECT_EQ(All(list), (std::vector<Fields>{{"/dev/md2", "x [/dev/md9] \t reuse_space_id=\"reuse_7\"", "reuse_1"},
                                              {"/dev/md3", "a  b", "reuse_2"}}));
    TARVSpaceMetaListFree(list);
    // reuse_7 occurs only inside a description, so a filter on the reuse id must not see it.
    SPACE_META_FILTER reuse7{nullptr, "reuse_7", nullptr};
    EXPECT_EQ(TARVSpaceMetaEnum(&reuse7, nullptr), 0);
}

TEST_F(SpaceMeta, FiltersFindTheFieldsTheListingGives)
{
    // Values longer than their fields are cut in the records; a filter tests the records'
    // values, so that it finds the records a listing gives with them, and no full value
    // the records cannot hold.
    const std::string longReuse = "reuse_" + std::string(200, '7');
    const std::string longDesc(600, 'd');
    const std::string longPath = "/dev/vg1/volume_" + std::string(150, '1');
    // A client-made line: 0xFF bytes and a second key with quotes inside the value.
    const std::string foundReuse = "reuse" + std::string(110, '\xff') + "_space_id=\"re1";
    const std::string files[] = {
        "[/dev/ml1]\n\ted\"cs =DataVol1\"\n\t rev/ml1]\n\ted\"cs =DataVol1\"\n\t reuse_space_id=\"" + foundReuse +
            "\"\n",
        "[/dev/md2]\n\t desc=\"" + longDesc + "\"\n\t reuse_space_id=\"" + longReuse + "\"\n[/dev/md3]\n\t desc=\"" +
            longDesc + "\"\n\t reuse_space_id=\"" + longReuse.substr(0, 127) + "\"\n[" + longPath +
            "]\n\t desc=\"x\"\n\t reuse_space_id=\"reuse_2\"\n",
    };
    for (const std::string &file : files) {
        WriteFile(SPACE_META_FILE, file);
        SPACE_META *list = nullptr;
        const int n = TARVSpaceMetaEnum(nullptr, &list);
        // Without this check the loops below would pass on an empty listing without testing
        // anything.
        ASSERT_GT(n, 0);
        const std::vector<Fields> all = All(list);
        // The filters borrow the texts of r, which lives in all and so outlasts each call.
        for (const Fields &r : all) {
            const struct {
                const char *what;
                const std::string &value;
                SPACE_META_FILTER filter;
            } filters[] = {
                {"path", r.path, {r.path.c_str(), nullptr, nullptr}},
                {"reuse id", r.reuse, {nullptr, r.reuse.c_str(), nullptr}},
                {"desc", r.desc, {nullptr, nullptr, r.desc.c_str()}},
            };
            for (const auto &[what, value, f] : filters) {
                // An empty field may be a key the section lacks, which no filter finds.
                if (value.empty())
                    continue;
                SCOPED_TRACE(what);
                // The expected records are worked out from the listing itself: each one whose set
                // fields equal the filter's. Two sections cut to the same value must therefore
                // both be found by it.
                std::vector<Fields> want;
                for (const Fields &o : all)
                    if ((f.szPath == nullptr || o.path == f.szPath) &&
                        (f.szReuseSpaceId == nullptr || o.reuse == f.szReuseSpaceId) &&
                        (f.szDesc == nullptr || o.desc == f.szDesc))
                        want.push_back(o);
                SPACE_META *some = nullptr;
                EXPECT_EQ(TARVSpaceMetaEnum(&f, &some), static_cast<int>(want.size()));
                EXPECT_EQ(All(some), want);
                TARVSpaceMetaListFree(some);
            }
        }
        // The full values the records cannot hold are found neither in the file nor in
        // the listing.
        const SPACE_META_FILTER full[] = {
            {nullptr, longReuse.c_str(), nullptr},
            {nullptr, foundReuse.c_str(), nullptr},
            {nullptr, nullptr, longDesc.c_str()},
            {longPath.c_str(), nullptr, nullptr},
        };
        for (const SPACE_META_FILTER &f : full) {
            EXPECT_EQ(TARVSpaceMetaEnum(&f, nullptr), 0);
            EXPECT_EQ(TARVSpaceMetaSearch(&f, list, nullptr), 0);
        }
        TARVSpaceMetaListFree(list);
    }
}

TEST_F(SpaceMeta, DumpReplacesTheFileByRename)
{
    WriteFile(SPACE_META_FILE, "[/dev/md5]\n\t desc=\"old\"\n", 0640, 0, 4);
    // The descriptor opened before the dump keeps the old file alive. Reading the old text through
    // it afterwards shows that a new file took over the name and that the old one was not
    // overwritten in place.
    int before = open(SPACE_META_FILE, O_RDONLY);
    ASSERT_GE(before, 0);
    SPACE_META *one = Meta("/dev/md2", "new", "reuse_1");
    ASSERT_EQ(TARVSpaceMetaDump2File(one), 0);
    TARVSpaceMetaListFree(one);

    char buf[64] = {};
    ASSERT_GT(read(before, buf, sizeof(buf) - 1), 0);
    close(before);
    EXPECT_STREQ(buf, "[/dev/md5]\n\t desc=\"old\"\n");
    struct stat st;
    ASSERT_EQ(stat(SPACE_META_FILE, &st), 0);
    // The new file takes over mode 0640 and group 4 from the one it replaces, instead of the 0644
    // of a first dump.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_gid, 4u);
    EXPECT_EQ(ReadFile(SPACE_META_FILE), "[/dev/md2]\n\t desc=\"new\"\n\t reuse_space_id=\"reuse_1\"\n");
}

TEST_F(SpaceMeta, ADirectoryOthersControlIsNotUsed)
{
    DumpThree();
    const std::string before = ReadFile(SPACE_META_FILE);
    // Giving the directory to another user makes reading and dumping fail with -1, which differs
    // from the 0 of a missing directory. The file's contents must stay as they were.
    chown("/tmp/space", 1000, 1000);
    SPACE_META *list = nullptr;
    EXPECT_EQ(TARVSpaceMetaEnum(nullptr, &list), -1);
    EXPECT_EQ(list, nullptr);
    SPACE_META *one = Meta("/dev/md2", "new", "reuse_1");
    EXPECT_EQ(TARVSpaceMetaDump2File(one), -1);
    TARVSpaceMetaListFree(one);
    EXPECT_EQ(ReadFile(SPACE_META_FILE), before);
}

TEST(SpaceMetaList, PushAppendsAndRefusesNothing)
{
    SPACE_META *list = nullptr;
    ASSERT_EQ(TARVSpaceMetaPush(&list, Meta("/dev/md2", "", "")), 0);
    ASSERT_EQ(TARVSpaceMetaPush(&list, Meta("/dev/md3", "", "")), 0);
    EXPECT_STREQ(list->szPath, "/dev/md2");
    EXPECT_STREQ(list->next->szPath, "/dev/md3");
    TLIBCErrSetCode(0);
    EXPECT_EQ(TARVSpaceMetaPush(&list, nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    // A refused push takes nothing over, so list still belongs to the test and is freed once
    // below.
    EXPECT_EQ(TARVSpaceMetaPush(nullptr, list), -1);
    TARVSpaceMetaListFree(list);
    TARVSpaceMetaListFree(nullptr);
}

}  // namespace

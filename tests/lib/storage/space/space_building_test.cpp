/*
 * Runs the reader of the builders' progress files, TARVSpaceBuildFileGet, against a real
 * /tmp/space. The fixture forks processes that wait or have already exited, and the tests write
 * files whose names carry those pids, so whether a builder lives is decided by the kernel and not
 * by a mock. Each test then reads the directory into a SPACE_BUILDING list, checks the fields and
 * which files are left, and frees the list. The last test needs no directory: it pushes records by
 * hand to pin the order of the list.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "space/space_internal.h"
#include "tarv/error.h"
#include "tarv/space.h"
#include "tarv_test.h"

namespace {

using tarvtest::Exists;
using tarvtest::WriteFile;

std::vector<std::string> Items(TLIBSZLIST *list)
{
    std::vector<std::string> items;
    // A null list gives no items, so a field that was never filled compares equal to an empty
    // vector.
    for (int i = 0; list != nullptr && i < list->nItem; ++i)
        items.push_back(TLIBCSzListGet(list, i));
    return items;
}

// Builders are children of the test: live ones wait, dead ones have been reaped.
class SpaceBuilding : public ::testing::Test {
protected:
    void SetUp() override
    {
        tarvtest::MakeDirs("/tmp/space");
        // The mode is set apart from the creation so that the umask has no say in it: the reader
        // refuses a directory that its group or others may write to.
        chmod("/tmp/space", 0755);
    }
    void TearDown() override
    {
        for (pid_t p : live_) {
            kill(p, SIGKILL);
            // Reaping after the kill leaves no zombie behind, whose pid would still count as an
            // existing process.
            waitpid(p, nullptr, 0);
        }
    }
    pid_t Live()
    {
        pid_t p = fork();
        if (p == 0) {
            // pause() returns once a signal has been handled, so the loop keeps the child from
            // running on into the test's own code.
            for (;;)
                pause();
        }
        live_.push_back(p);
        return p;
    }
    static pid_t Dead()
    {
        pid_t p = fork();
        if (p == 0)
            _exit(0);
        // Until it is waited for, an exited child still answers to kill(pid, 0). After this call
        // the pid names no process.
        waitpid(p, nullptr, 0);
        return p;
    }
    static std::string File(pid_t pid, int n)
    {
        return "/tmp/space/space_building_" + std::to_string(pid) + "_" + std::to_string(n);
    }

    std::vector<pid_t> live_;
};

TEST_F(SpaceBuilding, WithoutTheDirectoryThereIsNothingBeingBuilt)
{
    tarvtest::RemoveAll("/tmp/space");
    SPACE_BUILDING *list = nullptr;
    // A missing directory is an empty answer, unlike a refused one, which gives -1.
    EXPECT_EQ(TARVSpaceBuildFileGet(&list), 0);
    EXPECT_EQ(list, nullptr);
}

TEST_F(SpaceBuilding, ReadsTheFilesOfLiveBuildersAndRemovesThoseOfDeadOnes)
{
    // The two builders differ in being alive, so the removal of one file and the reading of the
    // other can be put down to that.
    const pid_t live = Live(), dead = Dead();
    WriteFile(File(live, 7),
              "pid=" + std::to_string(live) +
                  "\npath=/volume1\nspace_type=1\ndevice_type=2\nstep=3\nbuild_task=4\nis_add_spare=1\n"
                  "pool_path=/dev/vg1\nbuilding_devices=/dev/md2,/dev/md3\ndisks=/dev/sda,/dev/sdb\n"
                  "raid_level=4\nreuse_space_id=reuse_2\ntarget_space_path=/volume2\n");
    WriteFile(File(dead, 1), "pid=" + std::to_string(dead) + "\npath=/volume9\n");
    // Names that are not "space_building_<n>_<m>" through and through are no builder's.
    const std::string others[] = {
        "/tmp/space/space_building_12",
        "/tmp/space/space_building_1_2x",
        "/tmp/space/space_building_" + std::to_string(dead) + "_-1",
        // 70 characters: their paths do not fit the reader's 64 bytes, and cut they would
        // name other files.
        "/tmp/space/space_building_" + std::to_string(live) + "_1" +
            std::string(70 - 17 - std::to_string(live).size(), 'x'),
        "/tmp/space/space_building_" + std::to_string(live) + "_" +
            std::string(70 - 17 - std::to_string(live).size(), '0') + "7",
    };
    for (const auto &o : others)
        WriteFile(o, "pid=1\npath=/volume8\n");
    ASSERT_EQ(others[3].size(), 70u + 11u);
    // The name is 15 characters of "space_building_", the pid, "_", the zeros and the "7": with a
    // pid of 4 digits, 15 + 4 + 1 + 49 + 1 = 70. The other 11 are "/tmp/space/". It is digits
    // throughout, so its length alone tells it from a builder's file with the number 7.
    ASSERT_EQ(others[4].size(), 70u + 11u);

    SPACE_BUILDING *list = nullptr;
    ASSERT_EQ(TARVSpaceBuildFileGet(&list), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->next, nullptr);
    EXPECT_EQ(list->pid, live);
    EXPECT_EQ(list->number, 7);
    EXPECT_STREQ(list->szPath, "/volume1");
    EXPECT_EQ(list->spaceType, 1);
    EXPECT_EQ(list->deviceType, 2);
    EXPECT_EQ(list->step, 3);
    EXPECT_EQ(list->buildTask, 4);
    EXPECT_EQ(list->isAddSpare, 1);
    EXPECT_STREQ(list->szPoolPath, "/dev/vg1");
    EXPECT_EQ(Items(list->pBuildingDevices), (std::vector<std::string>{"/dev/md2", "/dev/md3"}));
    EXPECT_EQ(Items(list->pDisks), (std::vector<std::string>{"/dev/sda", "/dev/sdb"}));
    EXPECT_EQ(list->raidLevel, 4);
    EXPECT_STREQ(list->szReuseSpaceId, "reuse_2");
    EXPECT_STREQ(list->szTargetSpacePath, "/volume2");
    TARVSpaceBuildFileObjectFree(list);

    EXPECT_FALSE(Exists(File(dead, 1)));
    EXPECT_TRUE(Exists(File(live, 7)));
    for (const auto &o : others)
        EXPECT_TRUE(Exists(o)) << o;
}

TEST_F(SpaceBuilding, MissingKeysLeaveTheirFieldsEmpty)
{
    const pid_t a = Live(), b = Live(), c = Live();
    // Each file has a single key, so each record shows one filled field among empty ones.
    WriteFile(File(a, 1), "path=/volume1\n");
    WriteFile(File(b, 2), "disks=/dev/sdc\n");
    WriteFile(File(c, 3), "step=9\n");
    SPACE_BUILDING *list = nullptr;
    ASSERT_EQ(TARVSpaceBuildFileGet(&list), 0);
    int seen = 0;
    // The order of the records is not assumed: the number, which comes from the file's name, picks
    // what each should hold.
    for (SPACE_BUILDING *r = list; r != nullptr; r = r->next, ++seen) {
        SCOPED_TRACE(r->number);
        // The name carries a live pid, yet the field is 0: it is filled from the "pid=" key, which
        // none of these files has.
        EXPECT_EQ(r->pid, 0);
        EXPECT_STREQ(r->szPath, r->number == 1 ? "/volume1" : "");
        EXPECT_EQ(Items(r->pDisks), r->number == 2 ? std::vector<std::string>{"/dev/sdc"} : std::vector<std::string>{});
        EXPECT_EQ(Items(r->pBuildingDevices), std::vector<std::string>{});
        EXPECT_EQ(r->step, r->number == 3 ? 9 : 0);
    }
    EXPECT_EQ(seen, 3);
    TARVSpaceBuildFileObjectFree(list);
}

TEST_F(SpaceBuilding, AnUnreadableFileOfALiveBuilderFailsTheRead)
{
    const pid_t live = Live();
    WriteFile(File(live, 1), "path=/volume1\n");
    // An empty file is what fails here. The good file beside it does not rescue the read, and no
    // partial list comes back.
    WriteFile(File(live, 2), "");
    SPACE_BUILDING *list = nullptr;
    EXPECT_EQ(TARVSpaceBuildFileGet(&list), -1);
    EXPECT_EQ(list, nullptr);

    SPACE_BUILDING *given = TARVSpaceBuildFileObjectAlloc();
    SPACE_BUILDING *before = given;
    // Called with a record already in the list, the read fails with the bad-parameter code and
    // leaves the pointer alone, so the record is still the caller's to free.
    EXPECT_EQ(TARVSpaceBuildFileGet(&given), -1);
    EXPECT_EQ(given, before);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    TARVSpaceBuildFileObjectFree(given);
    EXPECT_EQ(TARVSpaceBuildFileGet(nullptr), -1);
}

TEST_F(SpaceBuilding, OnlyARootDirectoryClosedToOthersIsBelieved)
{
    const pid_t live = Live(), dead = Dead();
    struct Case {
        const char *what;
        // A lambda without captures converts to this plain function pointer, so each case can
        // carry its own way of spoiling the directory.
        void (*make)();
    } cases[] = {
        {"owned by another user", [] { chown("/tmp/space", 1000, 1000); }},
        {"writable by everyone", [] { chmod("/tmp/space", 0777); }},
        {"writable by its group", [] { chmod("/tmp/space", 0775); }},
        {"a link to a good directory",
         [] {
             // The moved directory keeps its owner and its 0755 mode, so being reached through a
             // link is all that is wrong with it.
             rename("/tmp/space", "/tmp/real");
             symlink("/tmp/real", "/tmp/space");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Owner, mode and link carry over from the round before, so both paths are cleared and
        // built afresh. A filled /tmp/real would also make the rename fail.
        tarvtest::RemoveAll("/tmp/space");
        tarvtest::RemoveAll("/tmp/real");
        tarvtest::MakeDirs("/tmp/space");
        chmod("/tmp/space", 0755);
        WriteFile(File(live, 1), "path=/volume1\n");
        // In a directory that is accepted this file would be removed, so its survival shows that
        // the refusal comes before the clean-up.
        WriteFile(File(dead, 2), "path=/volume2\n");
        c.make();
        SPACE_BUILDING *list = nullptr;
        EXPECT_EQ(TARVSpaceBuildFileGet(&list), -1);
        EXPECT_EQ(list, nullptr);
        // Nothing in it is removed either.
        EXPECT_TRUE(Exists(File(dead, 2)));
    }
}

TEST(SpaceBuildingPush, GoesRightAfterTheFirstRecord)
{
    SPACE_BUILDING *list = nullptr;
    SPACE_BUILDING *r[3];
    for (int i = 0; i < 3; ++i) {
        r[i] = TARVSpaceBuildFileObjectAlloc();
        ASSERT_NE(r[i], nullptr);
        r[i]->number = i + 1;
        // The head stays put once it is set: 1, then 1 2, then 1 3 2, as the third record goes
        // between the first and the second.
        tarv::space::SpaceBuildingPush(&list, r[i]);
    }
    // Pushing null must change nothing; the order below still has three records.
    tarv::space::SpaceBuildingPush(&list, nullptr);
    std::vector<int> order;
    for (SPACE_BUILDING *p = list; p != nullptr; p = p->next)
        order.push_back(p->number);
    EXPECT_EQ(order, (std::vector<int>{1, 3, 2}));
    TARVSpaceBuildFileObjectFree(list);
    TARVSpaceBuildFileObjectFree(nullptr);
}

}  // namespace

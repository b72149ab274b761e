// How the crontab backend reads its task store: one read per listing giving what the
// section-by-section read gave, and a copy kept between calls that never hides a change
// another process made to the file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/guard.h"
#include "sched_backend_test_util.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/hash.h"
#include "tarv/list.h"
#include "tarv/sched.h"
#include "tarv/sched_backend.h"
#include "tarv_test.h"

using namespace schedtest;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

namespace {

// Holds the backend's answers against a reference built here from the section readers on the same
// store file. Listed and ById turn the backend's answers into text, ListedSectionBySection and
// ByIdSectionReader do so for the reference, and Describe words the tasks for both, so one
// comparison covers result, order and fields. The later tests change the store directly or through
// the library and expect the next call to show the new state. The fixture sets up the kept copy's
// folder and a crontab with one foreign line, which a sync has to preserve.
class StoreRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        tarvtest::MakeDirs("/usr/tarv/etc");
        WriteFile(kCrontab, "0\t3\t*\t*\t*\troot\t/usr/bin/other\n");
        tarvtest::SyslogClear();
    }
};

// A task as text, every field the listing fills, for comparing two listings.
std::string Describe(const TARV_SCHED_TASK &t)
{
    // Twenty-one numbers of at most 11 characters each, with their labels, fit in 512 bytes, so no
    // field is cut off and lost from the comparison.
    char numbers[512];
    snprintf(numbers, sizeof numbers,
             "id=%d backend=%d owner=%u state=%d type=%d start=%u-%u-%u run=%u:%u repeat=%u last=%u "
             "flags=%d%d%d%d%d%d%d%d%d",
             t.id, t.backend, t.owner, t.state, t.type, t.startYear, t.startMonth, t.startDay, t.runHour, t.runMin,
             t.repeatHour, t.lastWorkHour, t.blSimpleEditForm, t.blListable, t.blCanEditName, t.blCanEditOwner,
             t.blCanRunAppSameTime, t.blCanRunTaskSameTime, t.blCanRunFromUI, t.blCanDeleteFromUI, t.blCanEditFromUI);
    return std::string(numbers) + " name=" + t.szName + " next=" + t.szNextTriggerTime + " week=" + t.szWeek +
           " dialog=" + t.szEditDialog + " form=" + t.szEditForm + " app=" + t.szApp + " appname=" + t.szAppName +
           " args=" + t.szAppArgs + " action=" + t.szAction + " cmd=" + t.szCmd;
}

// The count comes first, so the result has one element more than there are tasks: two tasks give
// size 3, an empty store gives just "count 0" and a refused one "count -1".
std::vector<std::string> Listed()
{
    // The call adds its tasks behind whatever the list already holds, so the list has to start out
    // null.
    TARV_SCHED_TASK *list = nullptr;
    std::vector<std::string> out;
    const int n = tarvschedule_list(&list, nullptr);
    out.push_back("count " + std::to_string(n));
    for (const TARV_SCHED_TASK *t = list; t != nullptr; t = t->next)
        out.push_back(Describe(*t));
    TARVSchedTaskListFree(&list);
    return out;
}

// The listing as it was made before: the section names, then each section read by name
// from the top of the file, converted and timed, the tasks in reverse order.
std::vector<std::string> ListedSectionBySection()
{
    std::vector<std::string> out;
    tarv::ListOwner names(TLIBCSzListAlloc(1024));
    const int n = TLIBCFileEnumSection(kStore.c_str(), names.addr());
    std::vector<std::string> tasks;
    for (int i = 0; i < n; ++i) {
        tarv::HashOwner pairs(TLIBCSzHashAlloc(4096));
        // The lookup goes by name, so a name stored twice is read twice from its first section and
        // yields two equal tasks.
        if (TLIBCFileGetSection(kStore.c_str(), TLIBCSzListGet(names.p, i), &pairs.p) < 0)
            continue;
        schedtest::TaskPtr t = ZeroTask();
        if (TARVSchedTaskFromHash(t.get(), pairs.p) < 0 || TARVSchedTaskNextTriggerTimeCalc(t.get()) < 0)
            continue;
        // Describe prints the backend too, so the reference needs the value that the listing's
        // tasks carry.
        t->backend = TARV_SCHED_BACKEND_TARVSCHEDULE;
        // Inserting at the front reverses the file's order: sections 1, 2, 3 come out as 3, 2, 1.
        tasks.insert(tasks.begin(), Describe(*t));
    }
    // An enumeration result of 0 or less is passed on as it is. Otherwise only converted tasks
    // count: three sections with one skipped give "count 2".
    out.push_back("count " + std::to_string(n <= 0 ? n : static_cast<int>(tasks.size())));
    out.insert(out.end(), tasks.begin(), tasks.end());
    return out;
}

// No expected listing is written out. The reference reads the same file, so for odd input the
// section readers decide what is right.
TEST_F(StoreRead, OneReadListsWhatTheSectionBySectionReadListed)
{
    const std::string longHeader = "[" + std::string(1100, 'x') + "]\n";
    const struct {
        const char *what;
        // A std::string, because one store has NULs in the middle. Its literals are given with
        // their lengths, 9 and 13, or they would end at the NUL. There, substr(4) drops the
        // "[1]\n" that the special header replaces.
        std::string store;
    } cases[] = {
        {"plain", Section(1) + Section(2) + Section(3)},
        {"a name twice: both take the first section", Section(4) + Section(4, "ZmFsc2U=") + Section(5)},
        {"pairs before the first header, comments and blank lines",
         "id=9\nname=stray\n" + Section(1, "ZWNobw==", "# a comment\n; another=1\n\n") + Section(2)},
        {"a \"[\" line that is no header ends the body",
         Section(1, "ZWNobw==", "[not a header\nrun hour=7\n") + Section(2)},
        {"headers with blanks after them, an empty name, a name holding \"]\"",
         "[1]  \t\n" + Section(1).substr(4) + "[]\nid=5\n[a]b]\nid=6\n" + Section(3)},
        {"CR line ends and no last line end", "[1]\r\nid=1\r\nname=x\r\nrun hour=1\r\nrun min=0\r\ncmd=ZWNobw==\r\n"
                                               "app=\napp name=\naction=\n[2]\nid=2\nname=y\napp=\napp name=\naction=\ncmd=ZWNobw=="},
        {"a NUL inside a header and inside a value",
         std::string("[1]\0junk\n", 9) + Section(1).substr(4) + std::string("[2]\nname=a\0b\n", 13) + Section(2).substr(4)},
        {"sections that do not convert", Section(1, "!!!") + "[2]\nname=no id\n" + Section(3, "ZWNobw==", "owner=-x\n")},
        {"a header the enumeration refuses", Section(1) + longHeader + Section(2)},
        {"no section at all", "id=1\nname=none\n"},
        {"empty", ""},
    };
    for (const auto &c : cases) {
        WriteStore(c.store);
        EXPECT_EQ(Listed(), ListedSectionBySection()) << c.what;
        // The same again from the kept copy.
        EXPECT_EQ(Listed(), ListedSectionBySection()) << c.what << " (second listing)";
    }
}

// A task read by id from the kept text: what the section reader's read of that name gave.
std::string ById(int32_t id)
{
    TARV_SCHED_TASK task{};
    const int found = tarvschedule_get_by_id(id, &task);
    // The fields are compared only for a task that was found; otherwise the result alone counts.
    return "result " + std::to_string(found) + (found == 1 ? " " + Describe(task) : "");
}

// Gives "result 1" with the task, the reader's own result when it is 0 or negative, and "result
// -1" for a section that is there but does not convert or cannot be timed.
std::string ByIdSectionReader(int32_t id)
{
    tarv::HashOwner pairs(TLIBCSzHashAlloc(4096));
    const int n = TLIBCFileGetSection(kStore.c_str(), std::to_string(id).c_str(), &pairs.p);
    if (n <= 0)
        return "result " + std::to_string(n);
    TARV_SCHED_TASK task{};
    task.backend = TARV_SCHED_BACKEND_TARVSCHEDULE;
    if (TARVSchedTaskFromHash(&task, pairs.p) < 0 || TARVSchedTaskNextTriggerTimeCalc(&task) < 0)
        return "result -1";
    return "result 1 " + Describe(task);
}

TEST_F(StoreRead, ReadByIdGivesWhatTheSectionReaderGave)
{
    const std::string longHeader = "[" + std::string(1100, 'x') + "]\n";
    const struct {
        const char *what;
        std::string store;
    } cases[] = {
        {"a name twice", Section(4) + Section(4, "ZmFsc2U=") + Section(5)},
        {"a \"[\" line that is no header ends the body", Section(1, "ZWNobw==", "[not a header\nrun hour=7\n") + Section(2)},
        {"blanks after a header, a name holding \"]\"", "[1]  \t\n" + Section(1).substr(4) + "[2]]\nid=2\n" + Section(3)},
        {"a NUL inside a header", std::string("[1]\0junk\n", 9) + Section(1).substr(4) + Section(2)},
        {"sections that do not convert, an empty one", Section(1, "!!!") + "[2]\n[3]\nname=no id\n"},
        {"a header the enumeration refuses", Section(1) + longHeader + Section(2)},
    };
    for (const auto &c : cases) {
        WriteStore(c.store);
        // The range takes in ids that are not stored: the first case has only 4 and 5, so 1 to 3
        // check the answer for a missing section.
        for (int32_t id = 1; id <= 5; ++id) {
            const std::string expected = ByIdSectionReader(id);
            EXPECT_EQ(ById(id), expected) << c.what << ", id " << id;
            EXPECT_EQ(ById(id), expected) << c.what << ", id " << id << " (from the kept copy)";
        }
    }
}

// Of the three sections one converts; "!!!" is not Base64 and the third has no id. The second
// round finds the file unchanged, and both failures must be logged again even if the text comes
// from the kept copy.
TEST_F(StoreRead, SkippedSectionsAreLoggedAtEveryListing)
{
    WriteStore(Section(1) + Section(2, "!!!") + "[3]\nname=no id\n");
    for (int round = 0; round < 2; ++round) {
        // Clearing here makes the count below that of one round; without it the second round would
        // find four messages.
        tarvtest::SyslogClear();
        TARV_SCHED_TASK *list = nullptr;
        EXPECT_EQ(tarvschedule_list(&list, nullptr), 1);
        TARVSchedTaskListFree(&list);
        int logged = 0;
        for (const std::string &m : tarvtest::SyslogMessages())
            logged += m.find("Init task from hash failed.") != std::string::npos;
        EXPECT_EQ(logged, 2) << "round " << round;
    }
}

// Sets a file's modification time to the given one, leaving its content.
void SetMtime(const std::string &path, const struct timespec &mtime)
{
    // utimensat takes the access time first and the modification time second. The call itself
    // moves the change time, which cannot be set back this way.
    const struct timespec times[2] = {mtime, mtime};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A file that is not there gives a time of zero, as the structure starts out zeroed.
struct timespec Mtime(const std::string &path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mtim;
}

// Another process's change: the same bytes count, and the old modification time put back.
void Overwrite(bool inPlace, const std::string &content)
{
    // Taken before the write, which would move it.
    const struct timespec mtime = Mtime(kStore);
    if (inPlace) {
        // Opened without truncation, so the inode stays and new content of equal size covers the
        // old bytes completely.
        const int fd = open(kStore.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, content.data(), content.size(), 0), static_cast<ssize_t>(content.size()));
        close(fd);
    } else {
        WriteFile("/tmp/scheduled_tasks.other", content);
        // The rename puts another inode under the store's name, unlike the rewrite in place.
        ASSERT_EQ(rename("/tmp/scheduled_tasks.other", kStore.c_str()), 0);
    }
    SetMtime(kStore, mtime);
}

// Linux commonly stamps files from a clock that advances once per timer tick, 10 ms at 100 ticks a
// second, so two changes within one tick can carry equal times. A wait of 30 ms gets past that.
void Settle() { usleep(30 * 1000); }  // past the time stamps' clock tick

// Size and modification time are the same after every change here. Without the waits even the
// change time may equal the one seen at the last read, and the new content must still be found.
TEST_F(StoreRead, AChangeUnderneathIsSeenWhateverItLeavesOfTheStamps)
{
    const struct {
        const char *what;
        bool inPlace;
        bool settled;  // the change comes later than the tick of the last read
    } cases[] = {
        {"rewritten in place, same size and time, in the tick of the read", true, false},
        {"rewritten in place, same size and time, after that tick", true, true},
        {"replaced by a rename, same size and time, in the tick of the read", false, false},
        {"replaced by a rename, same size and time, after that tick", false, true},
    };
    for (const auto &c : cases) {
        WriteStore(Section(1) + Section(2));
        // This wait parts the write from the read, and the one further down parts the read from
        // the change.
        if (c.settled)
            Settle();
        ASSERT_EQ(Listed().size(), 3u) << c.what;
        int32_t id = 0;
        ASSERT_EQ(tarvschedule_id_alloc(&id), 0);
        EXPECT_EQ(id, 3) << c.what;
        if (c.settled)
            Settle();
        // Section 2 becomes section 7: one digit for one, the size stays.
        std::string changed = Section(1) + Section(7);
        // Guards the premise of the test: a different size would give the change away by itself.
        ASSERT_EQ(changed.size(), (Section(1) + Section(2)).size());
        Overwrite(c.inPlace, changed);
        EXPECT_EQ(Listed(), ListedSectionBySection()) << c.what;
        ASSERT_EQ(tarvschedule_id_alloc(&id), 0);
        // Ids 1 and 7 leave 2 as the lowest free one; an answer of 3 would come from the old text.
        EXPECT_EQ(id, 2) << c.what;
        TARV_SCHED_TASK task{};
        EXPECT_EQ(tarvschedule_get_by_id(7, &task), 1) << c.what;
    }
}

TEST_F(StoreRead, RemovedOrRefusedUnderneath)
{
    WriteStore(Section(1));
    Settle();
    ASSERT_EQ(Listed().size(), 2u);
    ASSERT_EQ(unlink(kStore.c_str()), 0);
    // The kept copy has to go as well, since the backend can bring the store back from it and
    // would then list its task.
    unlink(kKept.c_str());
    EXPECT_EQ(Listed(), (std::vector<std::string>{"count 0"}));

    WriteStore(Section(1));
    Settle();
    ASSERT_EQ(Listed().size(), 2u);
    // Content and modification time stay the same, only the mode and the change time move. The
    // permission check therefore has to come before any use of text read earlier.
    ASSERT_EQ(chmod(kStore.c_str(), 0666), 0);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"count -1"})) << "a store others may write is not read";
}

TEST_F(StoreRead, WritesThroughTheLibraryAreSeenAtOnce)
{
    WriteStore(Section(1));
    ASSERT_EQ(Listed().size(), 2u);
    schedtest::TaskPtr t = NewTask("new", "/bin/new");
    ASSERT_EQ(tarvschedule_create(t.get()), 0);
    EXPECT_EQ(t->id, 2);
    EXPECT_EQ(Listed(), ListedSectionBySection());
    EXPECT_EQ(Listed().size(), 3u);
    EXPECT_NE(ReadFile(kCrontab).find("--run id=2"), std::string::npos);

    snprintf(t->szCmd, sizeof t->szCmd, "%s", "/bin/changed");
    ASSERT_EQ(tarvschedule_edit(t.get()), 0);
    TARV_SCHED_TASK *list = nullptr;
    ASSERT_EQ(tarvschedule_list(&list, nullptr), 2);
    // The newest section stands last in the file and so comes first in the list, which makes the
    // head the edited task.
    EXPECT_STREQ(list->szCmd, "/bin/changed");
    TARVSchedTaskListFree(&list);

    ASSERT_EQ(tarvschedule_delete(1), 1);
    EXPECT_EQ(Listed(), ListedSectionBySection());
    int32_t id = 0;
    ASSERT_EQ(tarvschedule_id_alloc(&id), 0);
    // Id 1 is free again after the delete, and the lowest free id is the one given out.
    EXPECT_EQ(id, 1);
    // The line end is part of the search, as "--run id=1" alone would also match a line for id 10.
    EXPECT_EQ(ReadFile(kCrontab).find("--run id=1\n"), std::string::npos);
}

// Crontab lines in id order, equal ids in the order a sorted listing gives them, and the
// log of a task without a valid time in that order too.
TEST_F(StoreRead, SyncWritesTheLinesOfASortedListing)
{
    // Section 1 holds "state" twice, enabled and then disabled, and gets no crontab line, so the
    // later pair counts. The names x and y differ from the ids inside their sections, because the
    // lines go by id.
    WriteStore(Section(3) + Section(1, "ZWNobw==", "state=disabled\n") + "[x]\nid=2\nname=b\nrun hour=2\nrun min=60\n"
               "app=\napp name=\naction=\ncmd=ZWNobw==\nstate=enabled\ntype=daily\n" + Section(5) + "[y]\nid=3\nname=c\n"
               "run hour=4\nrun min=5\napp=\napp name=\naction=\ncmd=ZWNobw==\nstate=enabled\ntype=daily\n");
    ASSERT_EQ(tarvschedule_sync(), 0);
    // Both tasks with id 3 get a line. The listing reverses the file, so the later section y, at
    // 4:05, comes before the one at 2:30. Id 5 follows although it stands before y in the file.
    EXPECT_EQ(ReadFile(kCrontab), "0\t3\t*\t*\t*\troot\t/usr/bin/other\n"
                                  "5\t4\t*\t*\t*\troot\t/tmp/tarvschedtask --run id=3\n"
                                  "30\t2\t*\t*\t*\troot\t/tmp/tarvschedtask --run id=3\n"
                                  "30\t2\t*\t*\t*\troot\t/tmp/tarvschedtask --run id=5\n");
    // Task 2 has "run min=60", past the last minute 59, so it is logged and left out while the
    // sync still returns 0.
    EXPECT_TRUE(tarvtest::SyslogContains("Task [2] has no valid run time, so no crontab line"));
}

}  // namespace

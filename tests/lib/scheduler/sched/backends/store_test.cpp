// The crontab backend's task store: ids, the two copies, list, lookup, create, edit and
// delete, and what it refuses to read in "/tmp".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "as_user.h"
#include "io_faults.h"
#include "planted.h"
#include "sched_backend_test_util.h"
#include "tarv/error.h"
#include "tarv/sched.h"
#include "tarv/sched_backend.h"
#include "tarv_test.h"

using namespace schedtest;
using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::SyslogContains;
using tarvtest::WriteFile;

namespace {

const std::string kForeignCron = "0\t3\t*\t*\t*\troot\t/usr/bin/other\n";

class TarvscheduleStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        tarvtest::MakeDirs("/usr/tarv/etc");
        WriteFile(kCrontab, kForeignCron);
        tarvtest::SyslogClear();
    }
};

// The temporary files a change leaves in "/tmp" (there must be none).
std::vector<std::string> TempLeftovers()
{
    std::vector<std::string> out;
    DIR *d = opendir("/tmp");
    if (d == nullptr)
        return out;
    while (dirent *e = readdir(d)) {
        if (std::string(e->d_name).rfind("scheduled_tasks.", 0) == 0 && !tarvtest::IsBoundTreeFolder("/tmp", e->d_name))
            out.emplace_back(e->d_name);
    }
    closedir(d);
    return out;
}

TEST_F(TarvscheduleStore, IdAllocationTakesTheFirstFreePositiveId)
{
    const struct {
        std::vector<int> ids;
        int32_t next;
    } cases[] = {
        {{}, 1},
        {{1, 2, 4}, 3},
        {{2, 3}, 1},
        {{0, 1, 3}, 2},
        {{1, 2, 3}, 4},
        {{4, 2, 1}, 3},    // store order does not matter
        {{1, 1, 2}, 3},    // equal ids are no gap
        {{-5, 3}, 1},      // ids below 1 are none of this backend's
        {{-1, 0, 1}, 2},
    };
    for (const auto &c : cases) {
        std::string store, trace;
        for (int id : c.ids) {
            store += Section(id);
            trace += std::to_string(id) + " ";
        }
        SCOPED_TRACE("ids: " + trace);
        if (c.ids.empty())
            unlink(kStore.c_str());
        else
            WriteStore(store);
        int32_t next = -7;
        ASSERT_EQ(0, tarvschedule_id_alloc(&next));
        EXPECT_EQ(c.next, next);
    }

    // A section that cannot be read is no task, so its id is free again.
    WriteStore(Section(1) + Section(2, "not*base64") + Section(3));
    int32_t next = -7;
    ASSERT_EQ(0, tarvschedule_id_alloc(&next));
    EXPECT_EQ(2, next);
    EXPECT_TRUE(SyslogContains("Init task from hash failed."));

    EXPECT_EQ(-1, tarvschedule_id_alloc(nullptr));
    EXPECT_TRUE(SyslogContains("Invaild Argument (((void *)0) != pID)=[0]"));
}

// A backup section names its task in "schedule_id", and the backup steps rewrite whatever
// task it names: such an id is never handed out to another task, whether a task has it or
// not, in any of the four backup configurations.
TEST_F(TarvscheduleStore, AnIdABackupSectionNamesIsNeverHandedOut)
{
    tarvtest::MakeDirs("/usr/tarv/etc/lunbkp");
    const char *const confs[] = {"/etc/tarvlocalbkp.conf", "/etc/tarvnetbkp.conf", "/etc/tarvnetbkps3.conf",
                                 "/usr/tarv/etc/lunbkp/lunbkptask.conf"};
    for (const char *conf : confs) {
        SCOPED_TRACE(conf);
        for (const char *other : confs)
            unlink(other);
        WriteStore(Section(1) + Section(2) + Section(5));
        WriteFile(conf, "[a]\n\tsrc=\"docs\"\n[r]\n\tsrc=\"music\"\n\tschedule_id=\"3\"\n"
                        "[gone]\n\tschedule_id=\"-1\"\n[s]\n\tschedule_id=\"4\"\n");
        int32_t next = -7;
        ASSERT_EQ(0, tarvschedule_id_alloc(&next));
        EXPECT_EQ(6, next);
        TaskPtr task = NewTask("a");
        ASSERT_EQ(0, tarvschedule_create(task.get()));
        EXPECT_EQ(6, task->id);
        EXPECT_EQ(SectionNames(kStore), (std::vector<std::string>{"1", "2", "5", "6"}));
    }
    for (const char *conf : confs)
        unlink(conf);
    int32_t next = -7;
    ASSERT_EQ(0, tarvschedule_id_alloc(&next));
    EXPECT_EQ(3, next) << "the id is free again once no section names it";
}

TEST_F(TarvscheduleStore, LifeCycle)
{
    // Nothing stored yet.
    TARV_SCHED_TASK *list = nullptr;
    EXPECT_EQ(0, tarvschedule_list(&list, nullptr));
    EXPECT_EQ(nullptr, list);
    TaskPtr probe = ZeroTask();
    EXPECT_EQ(0, tarvschedule_get_by_id(1, probe.get()));
    EXPECT_EQ(TARV_SCHED_STATE_NOT_EXISTED, probe->state);
    EXPECT_EQ(TARV_SCHED_BACKEND_TARVSCHEDULE, probe->backend);

    // The first create: one section, the same in both copies, named by its id.
    TaskPtr first = NewTask(nullptr, "echo 'first' > /tmp/out");
    EXPECT_STREQ("Task 1", first->szName);  // the default name
    first->szName[0] = '\0';
    ASSERT_EQ(0, tarvschedule_create(first.get()));
    EXPECT_EQ(1, first->id);
    EXPECT_STREQ("Task 1", first->szName);
    EXPECT_EQ(std::vector<std::string>{"1"}, SectionNames(kStore));
    EXPECT_EQ(ReadFile(kStore), ReadFile(kKept));
    struct stat st;
    ASSERT_EQ(0, lstat(kStore.c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(0644u, st.st_mode & 07777);
    EXPECT_EQ(0u, st.st_uid);
    EXPECT_TRUE(TempLeftovers().empty());

    // More tasks: a given name is kept, and the next free ids are taken.
    TaskPtr second = NewTask("Backup", "/bin/backup --all");
    ASSERT_EQ(0, tarvschedule_create(second.get()));
    EXPECT_EQ(2, second->id);
    EXPECT_STREQ("Backup", second->szName);
    TaskPtr third = NewTask();
    ASSERT_EQ(0, tarvschedule_create(third.get()));
    EXPECT_EQ(3, third->id);
    EXPECT_STREQ("Task 3", third->szName);
    EXPECT_EQ((std::vector<std::string>{"1", "2", "3"}), SectionNames(kStore));
    EXPECT_EQ(ReadFile(kStore), ReadFile(kKept));

    // The list comes in the reverse of the file's order, behind what the caller held.
    TaskPtr held = ZeroTask();
    held->id = 99;
    list = held.release();
    EXPECT_EQ(3, tarvschedule_list(&list, nullptr));
    EXPECT_EQ((std::vector<int32_t>{99, 3, 2, 1}), Ids(list));
    for (TARV_SCHED_TASK *t = list->next; t != nullptr; t = t->next) {
        EXPECT_EQ(TARV_SCHED_BACKEND_TARVSCHEDULE, t->backend);
        EXPECT_STRNE("", t->szNextTriggerTime);
    }
    TARVSchedTaskListFree(&list);

    // A filter keeps what it accepts.
    EXPECT_EQ(1, tarvschedule_list(&list, [](TARV_SCHED_TASK *t) { return t->id == 2 ? 1 : 0; }));
    EXPECT_EQ(std::vector<int32_t>{2}, Ids(list));
    TARVSchedTaskListFree(&list);

    // Read back: the stored fields, the command decoded.
    TaskPtr got = ZeroTask();
    ASSERT_EQ(1, tarvschedule_get_by_id(2, got.get()));
    EXPECT_STREQ("Backup", got->szName);
    EXPECT_STREQ("/bin/backup --all", got->szCmd);
    EXPECT_EQ(2u, got->runHour);
    EXPECT_EQ(30u, got->runMin);
    EXPECT_EQ(TARV_SCHED_STATE_ENABLED, got->state);
    EXPECT_EQ(TARV_SCHED_BACKEND_TARVSCHEDULE, got->backend);
    EXPECT_EQ(16u, strlen(got->szNextTriggerTime));  // "YYYY-MM-DD HH:MM"

    // Deleting an id that is not stored changes nothing at all, the crontab included.
    const std::string store = ReadFile(kStore), kept = ReadFile(kKept), cron = ReadFile(kCrontab);
    struct stat before, after;
    ASSERT_EQ(0, stat(kStore.c_str(), &before));
    EXPECT_EQ(0, tarvschedule_delete(7));
    ASSERT_EQ(0, stat(kStore.c_str(), &after));
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(store, ReadFile(kStore));
    EXPECT_EQ(kept, ReadFile(kKept));
    EXPECT_EQ(cron, ReadFile(kCrontab));
    EXPECT_TRUE(TempLeftovers().empty());

    // Deleting a stored id removes it from both copies and from the crontab.
    EXPECT_EQ(1, tarvschedule_delete(2));
    EXPECT_EQ((std::vector<std::string>{"1", "3"}), SectionNames(kStore));
    EXPECT_EQ(ReadFile(kStore), ReadFile(kKept));
    EXPECT_EQ(std::string::npos, ReadFile(kCrontab).find("id=2\n"));
    EXPECT_EQ(0, tarvschedule_get_by_id(2, got.get()));
    EXPECT_EQ(TARV_SCHED_STATE_NOT_EXISTED, got->state);

    // An edit of a task whose section was removed meanwhile adds the section again.
    snprintf(second->szName, sizeof(second->szName), "Backup again");
    ASSERT_EQ(0, tarvschedule_edit(second.get()));
    EXPECT_EQ((std::vector<std::string>{"1", "3", "2"}), SectionNames(kStore));
    ASSERT_EQ(1, tarvschedule_get_by_id(2, got.get()));
    EXPECT_STREQ("Backup again", got->szName);

    // An edit of a stored task rewrites its section where it stands.
    third->state = TARV_SCHED_STATE_DISABLED;
    snprintf(third->szCmd, sizeof(third->szCmd), "a\nb");
    ASSERT_EQ(0, tarvschedule_edit(third.get()));
    EXPECT_EQ((std::vector<std::string>{"1", "3", "2"}), SectionNames(kStore));
    ASSERT_EQ(1, tarvschedule_get_by_id(3, got.get()));
    EXPECT_EQ(TARV_SCHED_STATE_DISABLED, got->state);
    EXPECT_STREQ("a\nb", got->szCmd);  // Base64 keeps the command whole
    EXPECT_EQ(ReadFile(kStore), ReadFile(kKept));
    EXPECT_TRUE(TempLeftovers().empty());
}

TEST_F(TarvscheduleStore, DefaultsNameTheNextFreeId)
{
    WriteStore(Section(1) + Section(2));
    TaskPtr t = ZeroTask();
    t->backend = 42;  // left alone
    snprintf(t->szNextTriggerTime, sizeof(t->szNextTriggerTime), "kept");
    ASSERT_EQ(0, tarvschedule_get_default(t.get()));
    EXPECT_EQ(42, t->backend);
    EXPECT_STREQ("kept", t->szNextTriggerTime);
    EXPECT_EQ(-1, t->id);
    EXPECT_STREQ("Task 3", t->szName);
    EXPECT_EQ(0u, t->startYear);
    EXPECT_EQ(0u, t->startMonth);
    EXPECT_EQ(0u, t->startDay);
    EXPECT_EQ(0u, t->runHour);
    EXPECT_EQ(0u, t->runMin);
    EXPECT_EQ(TARV_SCHED_STATE_ENABLED, t->state);
    EXPECT_EQ(TARV_SCHED_TYPE_DAILY, t->type);
    EXPECT_STREQ("1111111", t->szWeek);
    EXPECT_STREQ("TARV.QMX.TaskScheduler.EditDialog", t->szEditDialog);
    EXPECT_STREQ("", t->szCmd);
}

TEST_F(TarvscheduleStore, UnreadableSectionsAreSkippedByTheListButFailTheLookup)
{
    WriteStore(Section(1) + Section(2, "not*base64") + Section(3));
    TARV_SCHED_TASK *list = nullptr;
    EXPECT_EQ(2, tarvschedule_list(&list, nullptr));
    EXPECT_EQ((std::vector<int32_t>{3, 1}), Ids(list));
    TARVSchedTaskListFree(&list);
    TaskPtr t = ZeroTask();
    EXPECT_EQ(-1, tarvschedule_get_by_id(2, t.get()));
    EXPECT_EQ(TLIB_ERR_BAD_FORMAT, TLIBCErrGet());
    EXPECT_TRUE(SyslogContains("Init task from hash failed."));

    // An empty section is no task either.
    WriteStore("[5]\n" + Section(6));
    EXPECT_EQ(0, tarvschedule_get_by_id(5, t.get()));
    EXPECT_EQ(1, tarvschedule_get_by_id(6, t.get()));
}

TEST_F(TarvscheduleStore, AYearlyTaskWithAMonthOutsideTheYearKeepsItsId)
{
    const std::string yearly = "start year=2020\nstart month=2147483648\nstart day=1\n";
    WriteStore(Section(1) + Section(2, "ZWNobw==", yearly) + Section(3));
    std::string stored = tarvtest::ReadFile(kStore);
    stored.replace(stored.find("type=daily", stored.find("[2]")), 10, "type=yearly");
    WriteStore(stored);
    tarvtest::SyslogClear();
    TARV_SCHED_TASK *list = nullptr;
    EXPECT_EQ(3, tarvschedule_list(&list, nullptr));
    EXPECT_EQ((std::vector<int32_t>{3, 2, 1}), Ids(list));
    TARVSchedTaskListFree(&list);
    EXPECT_TRUE(SyslogContains("start month out of range. id:[2] month:[2147483648]"));
    int32_t next = 0;
    ASSERT_EQ(0, tarvschedule_id_alloc(&next));
    EXPECT_EQ(4, next);
    TaskPtr t = ZeroTask();
    ASSERT_EQ(1, tarvschedule_get_by_id(2, t.get()));
    EXPECT_STREQ("N/A", t->szNextTriggerTime);
}

// Anyone may create names in "/tmp": only a regular file of root's that nobody else may
// write is read or replaced as the working copy.
TEST_F(TarvscheduleStore, RefusesAWorkingCopyThatIsNotRootsAlone)
{
    WriteFile("/etc/precious", "keep me\n", 0600);
    struct Case {
        const char *name;
        void (*make)();
        int code;
    };
    const Case cases[] = {
        {"link", [] { ASSERT_EQ(0, symlink("/etc/precious", kStore.c_str())); }, TLIB_ERR_NOT_DIR},
        {"dangling link", [] { ASSERT_EQ(0, symlink("/etc/absent", kStore.c_str())); }, TLIB_ERR_NOT_DIR},
        {"foreign owner", [] { WriteStore(Section(1), 0644, 1000); }, TLIB_ERR_PERMISSION},
        {"group-writable", [] { WriteStore(Section(1), 0664); }, TLIB_ERR_PERMISSION},
        {"world-writable", [] { WriteStore(Section(1), 0646); }, TLIB_ERR_PERMISSION},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unlink(kStore.c_str());
        unlink(kKept.c_str());
        c.make();
        tarvtest::SyslogClear();
        TARV_SCHED_TASK *list = nullptr;
        EXPECT_EQ(-1, tarvschedule_list(&list, nullptr));
        EXPECT_EQ(c.code, TLIBCErrGet());
        EXPECT_TRUE(SyslogContains("is not a regular file of root's that only root may write"));
        TaskPtr t = ZeroTask();
        EXPECT_EQ(-1, tarvschedule_get_by_id(1, t.get()));
        TaskPtr fresh = ZeroTask();  // the defaults would need the store
        fresh->id = 1;
        fresh->state = TARV_SCHED_STATE_ENABLED;
        fresh->type = TARV_SCHED_TYPE_DAILY;
        EXPECT_EQ(-1, tarvschedule_section_write(1, fresh.get()));
        EXPECT_EQ(-1, tarvschedule_delete(1));
        EXPECT_FALSE(Exists(kKept));
        EXPECT_TRUE(TempLeftovers().empty());
        EXPECT_EQ(kForeignCron, ReadFile(kCrontab));
    }
    EXPECT_EQ("keep me\n", ReadFile("/etc/precious"));
    EXPECT_FALSE(Exists("/etc/absent"));
}

// A working copy planted by another user must not switch the scheduler off: it goes, and
// the working copy comes back from the kept copy.
TEST_F(TarvscheduleStore, APlantedWorkingCopyIsReplacedFromTheKeptCopy)
{
    WriteFile(kKept, Section(1) + Section(3), 0644);
    struct Case {
        const char *name;
        mode_t mode;
        uid_t uid;
    } cases[] = {{"foreign owner", 0644, 1000}, {"world-writable", 0666, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteStore("[1]\nname=planted\n", c.mode, c.uid);
        tarvtest::SyslogClear();
        TARV_SCHED_TASK *task = TARVSchedTaskAlloc();
        ASSERT_NE(nullptr, task);
        free(task);
        EXPECT_TRUE(SyslogContains("removed the task store [/tmp/scheduled_tasks]"));
        EXPECT_EQ(Section(1) + Section(3), ReadFile(kStore));
        struct stat st;
        ASSERT_EQ(0, lstat(kStore.c_str(), &st));
        EXPECT_EQ(0u, st.st_uid);
        EXPECT_EQ(0644u, st.st_mode & 07777);
        EXPECT_TRUE(TempLeftovers().empty());
    }
}

// Another user's directory at the working copy's name cannot be removed: it is moved aside
// as the copy comes back, and the store works again.
TEST_F(TarvscheduleStore, AStrangersDirectoryAtTheWorkingCopyIsMovedAside)
{
    WriteFile(kKept, Section(1) + Section(3), 0644);
    tarvtest::RemoveAll(kStore);
    ASSERT_TRUE(tarvtest::PlantAt(kStore, tarvtest::Plant::kDirectory));
    struct stat planted;
    ASSERT_EQ(0, lstat(kStore.c_str(), &planted));
    TARV_SCHED_TASK *list = nullptr;
    EXPECT_EQ(2, tarvschedule_list(&list, nullptr));
    TARVSchedTaskListFree(&list);
    EXPECT_EQ(Section(1) + Section(3), ReadFile(kStore));
    struct stat st;
    ASSERT_EQ(0, lstat(kStore.c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(0u, st.st_uid);
    const std::vector<std::string> aside = tarvtest::MovedAside(kStore);
    ASSERT_EQ(1u, aside.size());
    struct stat moved;
    ASSERT_EQ(0, lstat(aside[0].c_str(), &moved));
    EXPECT_EQ(planted.st_ino, moved.st_ino);
    TaskPtr t = NewTask("New");
    EXPECT_EQ(0, tarvschedule_create(t.get()));
    EXPECT_TRUE(TempLeftovers().empty());
    tarvtest::RemoveAll(aside[0]);
}

TEST_F(TarvscheduleStore, AFailedKeptCopyLeavesTheWorkingCopyAsItWas)
{
    WriteStore(Section(1));
    tarvtest::RemoveAll("/usr/tarv/etc");
    TaskPtr t = NewTask("New");
    EXPECT_EQ(-1, tarvschedule_create(t.get()));
    EXPECT_TRUE(SyslogContains("Copy sched conf failed. [/tmp/scheduled_tasks.tmp."));
    EXPECT_TRUE(SyslogContains("set task failed. [2]"));
    EXPECT_EQ(Section(1), ReadFile(kStore));
    EXPECT_TRUE(TempLeftovers().empty());
    EXPECT_EQ(kForeignCron, ReadFile(kCrontab));
}

// A change that cannot be written into the working copy tells which change it was, or that
// the new copy could not take the old one's place; the working copy stays as it was.
TEST_F(TarvscheduleStore, AFailedChangeOfTheWorkingCopyTellsWhatFailed)
{
    const std::string stored = Section(1) + Section(3);
    const char *const kinds[] = {"Add section", "Save section", "TLIBCFileRemoveSection", "Copy sched conf"};
    enum Op { kCreate, kEdit, kDelete };
    const struct {
        const char *what;
        Op op;
        bool renameFails;  // else the new copy cannot be synced
        int kind;          // of kinds
        const char *message;
    } cases[] = {
        {"a section added", kCreate, false, 0, "Add section [2] to [/tmp/scheduled_tasks] failed. [0x0B00"},
        {"a section replaced", kEdit, false, 1, "Save section [3] to [/tmp/scheduled_tasks] failed. [0x0B00"},
        {"a section removed", kDelete, false, 2, "TLIBCFileRemoveSection [3] from [/tmp/scheduled_tasks] failed.[0x0B00"},
        {"the new copy not moved into place", kEdit, true, 3, "Copy sched conf failed. [/tmp/scheduled_tasks.tmp."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteStore(stored);
        WriteFile(kKept, stored);
        tarvtest::SyslogClear();
        if (c.renameFails) {
            // A mount point cannot be renamed over.
            WriteFile("/tmp/store-under", stored);
            const tarvtest::RunResult r = tarvtest::Run({"/bin/mount", "--bind", "/tmp/store-under", kStore});
            ASSERT_EQ(r.status, 0) << r.err;
        }
        {
            tarvtest::IoFault fault(tarvtest::IoCall::kFsync, c.renameFails ? "/nowhere/" : "/tmp/scheduled_tasks.tmp.");
            TaskPtr t = c.op == kCreate ? NewTask("New") : ZeroTask();
            if (c.op == kEdit) {
                ASSERT_EQ(1, tarvschedule_get_by_id(3, t.get()));
                snprintf(t->szName, sizeof(t->szName), "%s", "Edited");
            }
            const int rc = c.op == kCreate ? tarvschedule_create(t.get())
                           : c.op == kEdit ? tarvschedule_edit(t.get())
                                           : tarvschedule_delete(3);
            EXPECT_EQ(-1, rc);
            EXPECT_EQ(c.renameFails ? 0 : 1, fault.Hits());
        }
        if (c.renameFails)
            tarvtest::Run({"/bin/umount", kStore});
        EXPECT_EQ(stored, ReadFile(kStore));
        EXPECT_TRUE(SyslogContains(c.message));
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(k == c.kind, SyslogContains(kinds[k])) << kinds[k];
        }
        EXPECT_TRUE(TempLeftovers().empty());
        EXPECT_EQ(kForeignCron, ReadFile(kCrontab));
    }
}

// Another user can use up the inodes of "/tmp" first: no temporary file can be made for a
// change then, and the line of the failure names the change the call makes all the same.
TEST_F(TarvscheduleStore, AChangeWhoseTemporaryFileCannotBeMadeTellsWhatItWas)
{
    ASSERT_EQ(mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777,nr_inodes=32"), 0);
    struct Unmount {
        ~Unmount() { umount2("/tmp", MNT_DETACH); }
    } unmount;
    const std::string stored = Section(1) + Section(3);
    WriteStore(stored);
    WriteFile(kKept, stored);
    ASSERT_TRUE(tarvtest::AsUser(tarvtest::kOtherUid, [] {
        for (int i = 0; i < 1000; ++i) {
            const std::string name = "/tmp/fill." + std::to_string(i);
            const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            if (fd < 0)
                return errno == ENOSPC;
            close(fd);
        }
        return false;
    }));
    const char *const kinds[] = {"Add section", "Save section", "TLIBCFileRemoveSection", "Copy sched conf"};
    enum Op { kCreate, kEdit, kDelete };
    const struct {
        const char *what;
        Op op;
        int kind;  // of kinds
        const char *message;
    } cases[] = {
        {"a section added", kCreate, 0, "Add section [2] to [/tmp/scheduled_tasks] failed. [0x0900"},
        {"a section replaced", kEdit, 1, "Save section [3] to [/tmp/scheduled_tasks] failed. [0x0900"},
        {"a section removed", kDelete, 2, "TLIBCFileRemoveSection [3] from [/tmp/scheduled_tasks] failed.[0x0900"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TaskPtr t = c.op == kCreate ? NewTask("New") : ZeroTask();
        if (c.op == kEdit) {
            ASSERT_EQ(1, tarvschedule_get_by_id(3, t.get()));
            snprintf(t->szName, sizeof(t->szName), "%s", "Edited");
        }
        tarvtest::SyslogClear();
        const int rc = c.op == kCreate ? tarvschedule_create(t.get())
                       : c.op == kEdit ? tarvschedule_edit(t.get())
                                       : tarvschedule_delete(3);
        EXPECT_EQ(-1, rc);
        EXPECT_TRUE(SyslogContains(c.message));
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(k == c.kind, SyslogContains(kinds[k])) << kinds[k];
        }
        EXPECT_EQ(stored, ReadFile(kStore));
        EXPECT_EQ(stored, ReadFile(kKept));
        EXPECT_TRUE(TempLeftovers().empty());
    }
}

TEST_F(TarvscheduleStore, ArgumentChecks)
{
    EXPECT_EQ(-1, tarvschedule_list(nullptr, nullptr));
    EXPECT_TRUE(SyslogContains("Invaild Argument (((void *)0) != pTaskList)=[0]"));
    EXPECT_EQ(-1, tarvschedule_get_by_id(1, nullptr));
    EXPECT_EQ(-1, tarvschedule_get_default(nullptr));
    EXPECT_EQ(-1, tarvschedule_edit(nullptr));
    EXPECT_TRUE(SyslogContains("Invaild Argument (((void *)0) != pTask)=[0]"));
    EXPECT_EQ(TLIB_ERR_BAD_PARAMETER, TLIBCErrGet());
}

}  // namespace

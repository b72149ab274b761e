// The steps that move old schedules into the task scheduler, cut off where a power cut
// hurts most: a task has been saved and the setting that names it is not written yet. The
// run is killed at each hang-up a save sends crond, run again, and must end where a run
// that was never stopped ends.
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../../lib/scheduler/sched/backends/sched_backend_test_util.h"
#include "rename_cut.h"
#include "tarv/file.h"
#include "tarv/sched.h"
#include "tarv_test.h"
#include "updater/config_steps.h"

namespace {

using schedtest::kCrontab;
using schedtest::kKept;
using schedtest::kStore;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

constexpr char kCrondPid[] = "/var/run/crond.pid";
constexpr char kSmartTasks[] = "/usr/tarv/etc/smarttasks.info";
constexpr char kSmartMarker[] = "/usr/tarv/etc/smarttasks.info.task";
constexpr char kLocalConf[] = "/etc/tarvlocalbkp.conf";
constexpr char kS3Conf[] = "/etc/tarvnetbkps3.conf";
constexpr char kLunConf[] = "/usr/tarv/etc/lunbkp/lunbkptask.conf";

const std::vector<std::string> kFiles = {kStore, kKept, kCrontab, kSmartTasks, kSmartMarker,
                                         kLocalConf, kS3Conf, kLunConf};

// Two tasks with a free id between them, which the first new task takes; four S.M.A.R.T.
// schedules, two of them the same (each gets a task of its own) and a line that is none;
// backups with and without a schedule, an hourly one and both LUN kinds.
const char kSmartList[] = "sda\tquick\t7f\t3:30\n"
                          "sdb\textend\t29\t23:05\n"
                          "sdb\textend\t29\t23:05\n"
                          "not a schedule\n"
                          "sdc\tquick\t2\t4:10\n";
constexpr int kSmartSchedules = 4;

void LayFixture()
{
    for (const std::string &f : kFiles)
        unlink(f.c_str());
    tarvtest::MakeDirs("/tmp/lock");
    tarvtest::MakeDirs("/usr/tarv/etc/lunbkp");
    const std::string store = schedtest::Section(1) + schedtest::Section(3);
    WriteFile(kStore, store);
    WriteFile(kKept, store);
    WriteFile(kSmartTasks, kSmartList);
    WriteFile(kLocalConf, "[daily]\n\tsrc=\"docs\"\n[manual]\n\tsrc=\"music\"\n");
    WriteFile(kS3Conf, "[hourly]\n\tbucket=\"b\"\n");
    WriteFile(kLunConf, "[lunNet]\n\tlunname=\"lun1\"\n\tbkp_ip=\"10.0.0.2\"\n\tdest_type=\"2\"\n"
                        "[lunLocal]\n\tlunname=\"lun2\"\n");
    WriteFile(kCrontab, "10\t4\t*\t*\t*\troot\t/usr/bin/keep-me\n"
                        "30\t3\t*\t*\t*\troot\t/usr/tarv/bin/smartctl -t short /dev/sda\n"
                        "25\t1\t*\t*\t1,3,5\troot\t/usr/tarv/bin/tarvlocalbkp -a \"daily\"\n"
                        "15\t1-21/4\t*\t*\t*\troot\t/usr/tarv/bin/tarvnetbkps3 --s3add \"hourly\"\n"
                        "5\t23\t*\t*\t0,3,5\troot\t/usr/tarv/bin/smartctl -t long /dev/sdb\n"
                        "0\t2\t*\t*\t6\troot\t/usr/tarv/bin/tarvlunbkp --eq \"lunNet\"\n"
                        "20\t3\t*\t*\t0,6\troot\t/usr/tarv/bin/tarvlunbkp --eq \"lunLocal\"\n"
                        "30\t2\t*\t*\t*\troot\t/tmp/tarvschedtask --run id=1\n"
                        "30\t2\t*\t*\t*\troot\t/tmp/tarvschedtask --run id=3\n");
}

// Each file as its readers see it: the lines inside each section sorted (their order means
// nothing), "(none)" for a file that is not there.
std::map<std::string, std::string> State(const std::vector<std::string> &files = kFiles)
{
    std::map<std::string, std::string> state;
    for (const std::string &f : files) {
        if (!tarvtest::Exists(f)) {
            state[f] = "(none)";
            continue;
        }
        std::string out;
        std::vector<std::string> body;
        auto flush = [&] {
            std::sort(body.begin(), body.end());
            for (const std::string &l : body)
                out += l + "\n";
            body.clear();
        };
        const bool sections = f != kCrontab && f != kSmartTasks && f != kSmartMarker;
        for (const std::string &line : schedtest::Lines(ReadFile(f))) {
            if (!sections) {
                out += line + "\n";
            } else if (!line.empty() && line.front() == '[') {
                flush();
                out += line + "\n";
            } else {
                body.push_back(line);
            }
        }
        flush();
        state[f] = out;
    }
    return state;
}

std::string Diff(const std::map<std::string, std::string> &want, const std::map<std::string, std::string> &got)
{
    std::string out;
    for (const auto &[file, text] : want) {
        if (got.at(file) != text)
            out += "--- " + file + ", never stopped:\n" + text + "+++ cut off and run again:\n" + got.at(file);
    }
    return out;
}

int g_hups = 0;
int g_killAt = 0;

void OnHup(int)
{
    if (++g_hups == g_killAt)
        kill(getpid(), SIGKILL);
}

using Steps = std::vector<std::function<int()>>;

struct StepsRun {
    bool killed = false;
    int hups = 0;  // hang-ups of a run to its end
};

// Runs the steps in a child that kills itself at its killAt-th hang-up of crond (0: never).
// crond's pid file names the child, so the signal is taken inside the call that sends it:
// right after a save has written the task store and crontab, before the step goes on.
StepsRun RunSteps(const Steps &steps, int killAt)
{
    StepsRun run;
    const pid_t pid = fork();
    if (pid == 0) {
        WriteFile(kCrondPid, std::to_string(getpid()) + "\n");
        g_hups = 0;
        g_killAt = killAt;
        struct sigaction sa {};
        sa.sa_handler = OnHup;
        sigaction(SIGHUP, &sa, nullptr);
        for (const auto &step : steps)
            step();
        _exit(std::min(g_hups, 250));
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    run.hups = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    unlink(kCrondPid);
    return run;
}

// The tasks in the store that no setting names yet: neither a backup section's
// "schedule_id" nor a S.M.A.R.T. schedule taken out of the list.
int UnnamedTasks()
{
    const int tasks = static_cast<int>(schedtest::SectionNames(kStore).size()) - 2;
    int named = 0;
    for (const char *conf : {kLocalConf, kS3Conf, kLunConf}) {
        for (const std::string &section : schedtest::SectionNames(conf)) {
            char id[32];
            if (TLIBCFileGetSectionValue(conf, section.c_str(), "schedule_id", id, sizeof id) == 0 && atoi(id) > 0)
                ++named;
        }
    }
    int left = 0;
    if (tarvtest::Exists(kSmartTasks)) {
        for (const std::string &line : schedtest::Lines(ReadFile(kSmartTasks)))
            left += line.find('\t') != std::string::npos ? 1 : 0;
    }
    return tasks - named - (kSmartSchedules - left);
}

struct StepsRow {
    const char *name;
    Steps steps;
    int tasks;  // the tasks a run to its end makes
};

const StepsRow kRows[] = {
    {"S.M.A.R.T. list", {UpdateSmartTasksToScheduler}, kSmartSchedules},
    // The two backup rows of the step table, in its order.
    {"backup schedules", {UpdateBackupSchedToScheduler, UpdateBackupSchedCommand}, 4},
};

class CutOffSchedMovesPidNs : public ::testing::Test {};

TEST_F(CutOffSchedMovesPidNs, ARunCutOffAfterAnySaveAndRunAgainEndsAsOneNeverStopped)
{
    for (const StepsRow &row : kRows) {
        SCOPED_TRACE(row.name);
        LayFixture();
        const StepsRun whole = RunSteps(row.steps, 0);
        ASSERT_FALSE(whole.killed);
        ASSERT_GT(whole.hups, 0);
        const std::map<std::string, std::string> want = State();
        ASSERT_EQ(static_cast<int>(schedtest::SectionNames(kStore).size()), 2 + row.tasks);

        int unnamed = 0;
        for (int at = 1; at <= whole.hups; ++at) {
            SCOPED_TRACE("killed at hang-up " + std::to_string(at) + " of " + std::to_string(whole.hups));
            LayFixture();
            ASSERT_TRUE(RunSteps(row.steps, at).killed);
            const int left = UnnamedTasks();
            EXPECT_LE(left, 1);
            unnamed += left;
            const StepsRun again = RunSteps(row.steps, 0);
            ASSERT_FALSE(again.killed);
            const std::string diff = Diff(want, State());
            EXPECT_TRUE(diff.empty()) << diff;
        }
        // Every task was once cut off between its save and its name.
        EXPECT_EQ(unnamed, row.tasks);
    }
}

// Backups of all four kinds as older releases hold them: "bkp1" to "bkp11" one file after
// the other (kind n % 4), so that the sections of one file are four apart and "bkp1" begins
// the names "bkp10" and "bkp11"; LUN sections with a numeric "dest_type", over the network
// and onto a share; one backup without a schedule. Beside them three stored tasks with a
// free id between them.
constexpr char kNetConf[] = "/etc/tarvnetbkp.conf";
constexpr int kBackups = 11;
constexpr int kUnscheduled = 6;
const std::vector<std::string> kBackupFiles = {kStore, kKept, kCrontab, kLocalConf, kNetConf, kS3Conf, kLunConf};
struct BackupFile {
    const char *conf;
    const char *command;  // the tool and its option
};
const BackupFile kBackupOfKind[4] = {
    {kLocalConf, "/usr/tarv/bin/tarvlocalbkp -a"},
    {kNetConf, "/usr/tarv/bin/tarvnetbkp -a"},
    {kS3Conf, "/usr/tarv/bin/tarvnetbkps3 --s3add"},
    {kLunConf, "/usr/tarv/bin/tarvlunbkp --eq"},
};

void LayBackupFixture()
{
    for (const std::string &f : kBackupFiles)
        unlink(f.c_str());
    tarvtest::MakeDirs("/tmp/lock");
    tarvtest::MakeDirs("/usr/tarv/etc/lunbkp");
    const std::string store = schedtest::Section(1) + schedtest::Section(2) + schedtest::Section(4);
    WriteFile(kStore, store);
    WriteFile(kKept, store);
    std::string confs[4];
    std::string crontab = "10\t4\t*\t*\t*\troot\t/usr/bin/keep-me\n";
    for (int n = 1; n <= kBackups; ++n) {
        const std::string name = "bkp" + std::to_string(n), num = std::to_string(n);
        std::string &conf = confs[n % 4];
        conf += "[" + name + "]\n";
        if (n % 4 != 3)
            conf += "\tsrc=\"docs\"\n";
        else if (n == 7)
            conf += "\tlunname=\"lun7\"\n\tfull_path=\"lunbk/lun7\"\n\tdest_type=\"0\"\n";
        else
            conf += "\tlunname=\"lun" + num + "\"\n\tbkp_ip=\"10.0.0." + std::to_string(n + 1) +
                    "\"\n\tdest_type=\"2\"\n\tdest_path=\"/volume1/lunbk\"\n";
        if (n != kUnscheduled)
            crontab += num + "\t" + num + "\t*\t*\t1,3,5\troot\t" + kBackupOfKind[n % 4].command + " \"" + name + "\"\n";
    }
    for (int k = 0; k < 4; ++k)
        WriteFile(kBackupOfKind[k].conf, confs[k]);
    for (int id : {1, 2, 4})
        crontab += "30\t2\t*\t*\t*\troot\t/tmp/tarvschedtask --run id=" + std::to_string(id) + "\n";
    WriteFile(kCrontab, crontab);
}

// The stored tasks as users see them, one a line in id order: id, name, command, schedule.
std::string Tasks()
{
    std::vector<int> ids;
    for (const std::string &id : schedtest::SectionNames(kStore))
        ids.push_back(atoi(id.c_str()));
    std::sort(ids.begin(), ids.end());
    std::string out;
    for (int id : ids) {
        tarv::SchedTaskOwner task(TARVSchedTaskAlloc());
        if (TARVSchedTaskLoad(id, task.get()) != 0) {
            out += std::to_string(id) + " unreadable\n";
            continue;
        }
        out += std::to_string(id) + " \"" + task->szName + "\" runs " + task->szCmd + " | type " +
               std::to_string(task->type) + " " + task->szWeek + " " + std::to_string(task->runHour) + ":" +
               std::to_string(task->runMin) + " until " + std::to_string(task->lastWorkHour) + "\n";
    }
    return out;
}

// The backup tasks whose command runs another section's backup than their own.
std::string Crossed(const std::string &tasks)
{
    std::string out;
    for (const std::string &line : schedtest::Lines(tasks)) {
        if (line.find(" runs /usr/tarv/bin/tarv_smart_test ") != std::string::npos)
            continue;
        const size_t from = line.find('"'), to = line.find("\" runs /usr/tarv/bin/tarv");
        if (from != std::string::npos && to != std::string::npos &&
            line.find(" \"" + line.substr(from + 1, to - from - 1) + "\" | ", to) == std::string::npos)
            out += line + "\n";
    }
    return out;
}

std::map<std::string, std::string> BackupState()
{
    std::map<std::string, std::string> state = State(kBackupFiles);
    state["tasks"] = Tasks();
    return state;
}

TEST_F(CutOffSchedMovesPidNs, BackupsOfEveryKindCutOffAtAnySaveEndAsNeverStopped)
{
    // The backup rows of the step table and the LUN destination type after them, in its
    // order.
    const Steps steps = {UpdateBackupSchedToScheduler, UpdateBackupSchedCommand, UpdateLunBkpDestType};
    LayBackupFixture();
    const StepsRun whole = RunSteps(steps, 0);
    ASSERT_FALSE(whole.killed);
    const std::map<std::string, std::string> want = BackupState();
    ASSERT_EQ(static_cast<int>(schedtest::SectionNames(kStore).size()), 3 + kBackups - 1);
    ASSERT_EQ(Crossed(want.at("tasks")), "");
    // Each scheduled backup's task save, its old line's removal, its command's save.
    ASSERT_EQ(whole.hups, 3 * (kBackups - 1));

    for (int at = 1; at <= whole.hups; ++at) {
        SCOPED_TRACE("killed at hang-up " + std::to_string(at) + " of " + std::to_string(whole.hups));
        LayBackupFixture();
        ASSERT_TRUE(RunSteps(steps, at).killed);
        ASSERT_FALSE(RunSteps(steps, 0).killed);
        const std::map<std::string, std::string> got = BackupState();
        EXPECT_EQ(Crossed(got.at("tasks")), "");
        const std::string diff = Diff(want, got);
        EXPECT_TRUE(diff.empty()) << diff;
    }
}

// An appliance of the shape the upgrade meets in the field, as small as it can be: tasks
// already in the store with their runner lines, old crontab lines of backups of every kind
// (one of them with two lines), a section converted by an earlier release whose task is
// gone, S.M.A.R.T. tests with their old lines, and the settings as the steps before the
// moves leave them. The moves and the steps after them in the phase run in the step
// table's order, cut off after each rename, each of which puts one changed file in place (a
// task-store save, a setting written, a crontab line gone), and run again.
constexpr int kApplianceStored = 3;
constexpr int kApplianceBackups = 4;
constexpr int kApplianceSmart = 2;
constexpr char kApplianceNamedGone[] = "6";  // the converted section's id, that no task has
const std::vector<std::string> kApplianceFiles = {kStore, kKept, kCrontab, kSmartTasks, kSmartMarker,
                                                  kLocalConf, kNetConf, kS3Conf, kLunConf};

void LayAppliance()
{
    for (const std::string &f : kApplianceFiles)
        unlink(f.c_str());
    tarvtest::MakeDirs("/tmp/lock");
    tarvtest::MakeDirs("/usr/tarv/etc/lunbkp");
    std::string crontab = "MAILTO=\"\"\nPATH=/sbin:/bin:/usr/sbin:/usr/bin\n#minute\thour\tmday\tmonth\twday\twho\tcommand\n";
    std::string confs[4];
    for (int n = 1; n <= kApplianceBackups; ++n) {
        const std::string name = "bkp" + std::to_string(n), num = std::to_string(n);
        std::string &conf = confs[n % 4];
        conf += "[" + name + "]\n";
        if (n % 4 == 3)
            conf += "\tlunname=\"lun" + num + "\"\n\tbkp_ip=\"10.0.0." + num +
                    "\"\n\tdest_type=\"2\"\n\tdest_path=\"/volume1/lunbk\"\n";
        else
            conf += "\tsrc=\"share" + num + "\"\n\tdest=\"/volumeUSB1/usbshare\"\n\tenable=\"yes\"\n\tversion=\"3\"\n"
                    "\tbkp_folders=\"/share" + num + ":/share" + std::to_string(n * 7) + "\"\n";
        crontab += num + "\t" + num + "\t*\t*\t1,3,5\troot\t" + kBackupOfKind[n % 4].command + " \"" + name + "\"\n";
        if (n == 1)
            crontab += "45\t22\t*\t*\t0\troot\t" + std::string(kBackupOfKind[1].command) + " \"" + name + "\"\n";
    }
    confs[0] += "[bkp8]\n\tsrc=\"share8\"\n\tbkp_folders=\"/share8\"\n\tschedule_id=\"" + std::string(kApplianceNamedGone) +
                "\"\n";
    for (int k = 0; k < 4; ++k)
        WriteFile(kBackupOfKind[k].conf, confs[k]);
    std::string store;
    for (int id = 1; id <= kApplianceStored; ++id) {
        store += schedtest::Section(id);
        crontab += "30\t2\t*\t*\t*\troot\t/tmp/tarvschedtask --run id=" + std::to_string(id) + "\n";
    }
    WriteFile(kStore, store);
    WriteFile(kKept, store);
    std::string smart;
    for (int n = 0; n < kApplianceSmart; ++n) {
        const std::string disk = std::string("sd") + static_cast<char>('a' + n);
        smart += disk + "\tquick\t7f\t" + std::to_string(n + 1) + ":0" + std::to_string(n) + "\n";
        crontab += std::to_string(n) + "\t" + std::to_string(n + 1) +
                   "\t*\t*\t*\troot\t/usr/tarv/bin/smartctl -t short /dev/" + disk + "\n";
    }
    WriteFile(kSmartTasks, smart);
    WriteFile(kCrontab, crontab);
}

// The files a cut-off change can leave beside the ones it changes.
std::string Leftovers()
{
    std::string out;
    for (const char *dir : {"/tmp", "/etc", "/usr/tarv/etc", "/usr/tarv/etc/lunbkp"}) {
        DIR *d = opendir(dir);
        if (d == nullptr)
            continue;
        std::vector<std::string> names;
        for (dirent *e; (e = readdir(d)) != nullptr;) {
            const std::string name = e->d_name;
            if (name.find(".tmp") != std::string::npos || name.find("XXXX") != std::string::npos ||
                name.rfind("lunbkptask.conf.", 0) == 0)
                names.push_back(std::string(dir) + "/" + name);
        }
        closedir(d);
        std::sort(names.begin(), names.end());
        for (const std::string &n : names)
            out += n + "\n";
    }
    return out;
}

// The moves and the rows after them that change what they wrote, in the step table's order.
const Steps kApplianceSteps = {UpdateSmartTasksToScheduler, UpdateBackupSchedToScheduler, UpdateBackupSchedCommand,
                               UpdateLunBkpDestType};

// Runs the steps in a child killed right after its at-th rename (0: never); hups holds the
// renames it made.
StepsRun RunCut(int at)
{
    StepsRun run;
    tarvtest::RenameCutArm(at);
    const pid_t pid = fork();
    if (pid == 0) {
        for (const auto &step : kApplianceSteps)
            step();
        _exit(0);
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    run.hups = tarvtest::RenameCutCount();
    tarvtest::RenameCutArm(0);
    return run;
}

std::map<std::string, std::string> ApplianceState()
{
    std::map<std::string, std::string> state = State(kApplianceFiles);
    state["tasks"] = Tasks();
    state["left behind"] = Leftovers();
    return state;
}

TEST_F(CutOffSchedMovesPidNs, AnApplianceCutOffAtAnyRenameOfItsMovesEndsAsNeverStopped)
{
    LayAppliance();
    const StepsRun whole = RunCut(0);
    ASSERT_FALSE(whole.killed);
    const std::map<std::string, std::string> want = ApplianceState();
    // Every schedule has a task of its own, and no section names another's.
    ASSERT_EQ(static_cast<int>(schedtest::SectionNames(kStore).size()),
              kApplianceStored + kApplianceSmart + kApplianceBackups);
    EXPECT_EQ(Crossed(want.at("tasks")), "");
    std::set<std::string> named;
    for (const BackupFile &file : kBackupOfKind) {
        for (const std::string &section : schedtest::SectionNames(file.conf)) {
            char id[32] = "";
            TLIBCFileGetSectionValue(file.conf, section.c_str(), "schedule_id", id, sizeof id);
            EXPECT_GT(atoi(id), 0) << section;
            EXPECT_TRUE(named.insert(id).second) << section << " names the task of another section: " << id;
        }
    }
    const std::string crontab = want.at(kCrontab);
    for (const char *old : {"tarvlocalbkp", "tarvnetbkp", "tarvlunbkp", "smartctl"})
        EXPECT_EQ(crontab.find(old), std::string::npos) << old << " still runs from an old line:\n" << crontab;
    EXPECT_EQ(want.at("tasks").find(std::string("\n") + kApplianceNamedGone + " "), std::string::npos)
        << "the id a section names went to another task:\n" << want.at("tasks");
    EXPECT_EQ(want.at("left behind"), "");
    ASSERT_GT(whole.hups, 0);

    for (int at = 1; at <= whole.hups; ++at) {
        SCOPED_TRACE("killed after rename " + std::to_string(at) + " of " + std::to_string(whole.hups));
        LayAppliance();
        ASSERT_TRUE(RunCut(at).killed);
        ASSERT_FALSE(RunCut(0).killed);
        const std::string diff = Diff(want, ApplianceState());
        EXPECT_TRUE(diff.empty()) << diff;
    }
}

// What the cuts between two hang-ups leave.

TEST_F(CutOffSchedMovesPidNs, AnOldLineLeftBesideANamedTaskGoes)
{
    // Cut off after naming the task, before removing the old crontab line.
    LayFixture();
    WriteFile(kLocalConf, "[daily]\n\tsrc=\"docs\"\n\tschedule_id=\"3\"\n");
    WriteFile(kS3Conf, "");
    WriteFile(kLunConf, "");
    const std::string store = ReadFile(kStore);
    ASSERT_EQ(UpdateBackupSchedToScheduler(), 0);
    EXPECT_EQ(ReadFile(kLocalConf), "[daily]\n\tsrc=\"docs\"\n\tschedule_id=\"3\"\n");
    EXPECT_EQ(ReadFile(kStore), store);
    const std::string crontab = ReadFile(kCrontab);
    EXPECT_EQ(crontab.find("tarvlocalbkp"), std::string::npos);
    EXPECT_NE(crontab.find("/usr/bin/keep-me"), std::string::npos);
    EXPECT_NE(crontab.find("tarvnetbkps3"), std::string::npos) << "a line of no converted section stays";
}

TEST_F(CutOffSchedMovesPidNs, ATaskAnotherSectionNamesIsNotTakenOver)
{
    // The task that [weekly] names holds the command of [daily], which has none yet: [daily]
    // gets a task of its own, and [weekly]'s stays as it was.
    LayFixture();
    WriteFile(kS3Conf, "");
    WriteFile(kLunConf, "");
    schedtest::TaskPtr other = schedtest::NewTask("weekly", "/usr/tarv/bin/tarvlocalbkp -a \"daily\"");
    std::snprintf(other->szApp, sizeof other->szApp, "%s", "TARV.QMX.BackupApp.LocalBackup");
    other->id = TARV_SCHED_TASK_ID_NEW;
    ASSERT_EQ(TARVSchedTaskSave(other.get()), 0);
    ASSERT_EQ(other->id, 2);
    WriteFile(kLocalConf, "[daily]\n\tsrc=\"docs\"\n[weekly]\n\tsrc=\"music\"\n\tschedule_id=\"2\"\n");
    const std::string before = Tasks();
    ASSERT_EQ(UpdateBackupSchedToScheduler(), 0);
    EXPECT_EQ(ReadFile(kLocalConf),
              "[daily]\n\tsrc=\"docs\"\n\tschedule_id=\"4\"\n[weekly]\n\tsrc=\"music\"\n\tschedule_id=\"2\"\n");
    const std::string after = Tasks();
    EXPECT_EQ(after.substr(0, before.size()), before);
    EXPECT_EQ(after.substr(before.size()).rfind("4 \"daily\" runs /usr/tarv/bin/tarvlocalbkp -a \"daily\" | ", 0), 0u)
        << after;
}

TEST_F(CutOffSchedMovesPidNs, AMarkedScheduleWhoseTaskWasNeverSavedGetsOne)
{
    // Cut off after naming the id of the second of two equal schedules, before saving its
    // task: the task of the first one (id 2) is not taken for it.
    LayFixture();
    WriteFile(kSmartTasks, "sdb\textend\t29\t23:05\n");
    ASSERT_EQ(UpdateSmartTasksToScheduler(), 0);
    ASSERT_EQ(schedtest::SectionNames(kStore), (std::vector<std::string>{"1", "3", "2"}));
    WriteFile(kSmartTasks, "sdb\textend\t29\t23:05\nsdc\tquick\t2\t4:10\n");
    WriteFile(kSmartMarker, "4\t2\tsdb\textend\t29\t23:05\n");
    ASSERT_EQ(UpdateSmartTasksToScheduler(), 0);
    EXPECT_EQ(schedtest::SectionNames(kStore), (std::vector<std::string>{"1", "3", "2", "4", "5"}));
    tarv::SchedTaskOwner two(TARVSchedTaskAlloc()), four(TARVSchedTaskAlloc());
    ASSERT_EQ(TARVSchedTaskLoad(2, two.get()), 0);
    ASSERT_EQ(TARVSchedTaskLoad(4, four.get()), 0);
    EXPECT_STREQ(two->szCmd, four->szCmd);
    EXPECT_STREQ(two->szWeek, four->szWeek);
    EXPECT_FALSE(tarvtest::Exists(kSmartMarker));
    EXPECT_FALSE(tarvtest::Exists(kSmartTasks));
}

TEST_F(CutOffSchedMovesPidNs, AMarkerLeftBesideTheNextOfTwoEqualSchedulesIsNotItsTask)
{
    // Cut off after the first of two equal schedules was saved as task 2 and taken out of the
    // list, before the second one's id was noted: the marker still names task 2 and the line
    // the second one repeats, yet the second one has no task.
    LayFixture();
    WriteFile(kSmartTasks, "sdb\textend\t29\t23:05\n");
    ASSERT_EQ(UpdateSmartTasksToScheduler(), 0);
    ASSERT_EQ(schedtest::SectionNames(kStore), (std::vector<std::string>{"1", "3", "2"}));
    WriteFile(kSmartTasks, "sdb\textend\t29\t23:05\n");
    WriteFile(kSmartMarker, "2\t2\tsdb\textend\t29\t23:05\n");
    ASSERT_EQ(UpdateSmartTasksToScheduler(), 0);
    EXPECT_EQ(schedtest::SectionNames(kStore), (std::vector<std::string>{"1", "3", "2", "4"}));
}

}  // namespace

// What the steps that move crontab schedules into the task scheduler share.
#ifndef UPDATER_STEPS_SCHED_STEPS_H
#define UPDATER_STEPS_SCHED_STEPS_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "tarv/sched.h"

namespace updt::steps {

// The task's week: character i is "1" when bit i (0 Sunday .. 6 Saturday) of the weekday
// mask is set.
inline std::string WeekFromMask(int mask)
{
    static constexpr int kBits[7] = {1, 2, 4, 8, 16, 32, 64};
    std::string week(7, '0');
    for (int i = 0; i < 7; ++i)
        week[static_cast<size_t>(i)] = (mask & kBits[i]) != 0 ? '1' : '0';
    return week;
}

// The backup configurations (one section per backup task, named by the task), by kind;
// both LUN kinds share the last row.
struct BackupKind {
    const char *conf;
    const char *tool;
    const char *format;  // of the tool and the section name
    const char *app;
    const char *action;
};
inline constexpr BackupKind kBackupKinds[5] = {
    {"/etc/tarvlocalbkp.conf", "/usr/tarv/bin/tarvlocalbkp", "%s -a \"%s\"", "TARV.QMX.BackupApp.LocalBackup",
     "#tree:leaf_usbbkp#"},
    {"/etc/tarvnetbkp.conf", "/usr/tarv/bin/tarvnetbkp", "%s -a \"%s\"", "TARV.QMX.BackupApp.NetStash",
     "#netstash:netbkp_subject#"},
    {"/etc/tarvnetbkps3.conf", "/usr/tarv/bin/tarvnetbkps3", "%s --s3add \"%s\"", "TARV.QMX.BackupApp.S3Backup",
     "#netstash:netbkp_s3_main_subject#"},
    {"/usr/tarv/etc/lunbkp/lunbkptask.conf", "/usr/tarv/bin/tarvlunbkp", "%s --eq \"%s\"",
     "TARV.QMX.BackupApp.LUNBackup", "#lunbkp:local_lunbkp#"},
    {"/usr/tarv/etc/lunbkp/lunbkptask.conf", "/usr/tarv/bin/tarvlunbkp", "%s --eq \"%s\"",
     "TARV.QMX.BackupApp.LUNBackup", "#lunbkp:net_lunbkp#"},
};
inline constexpr int kBackupRows = 4;  // the configurations in table order: kinds 0 to 3

// The command of a backup task in its 1024-byte form: the format applied to the tool and
// the name. False when it does not fit.
bool BackupCommand(const char *format, const char *tool, const std::string &name, std::string &out);

// The name as it may stand inside the double quotes of a shell command: a backslash before
// each backslash, double quote, dollar sign and backquote, so that it stays one word.
std::string ShellDoubleQuoted(const std::string &name);

// The tasks of the backup applications in the store, by application and command. The
// command holds the section's name, so a task that an earlier run of the move saved but
// was cut off before naming in its section is found by them. Read at the first look-up:
// the tasks this run makes later are not among them.
class BackupTasks {
public:
    // The lowest id of such a task whose command is the whole of command and that no backup
    // section names in its "schedule_id" (the task of another backup, whatever its command
    // says); 0 when there is none, -1 when the store cannot be read.
    int32_t Find(const char *app, const std::string &command);
    // A section has named the task, or is about to: no other section takes it over.
    void Own(int32_t id) { owned_.insert(id); }

private:
    bool loaded_ = false;
    std::map<std::pair<std::string, std::string>, std::set<int32_t>> ids_;
    std::set<int32_t> owned_;
};

// Removes every old crontab line of a backup's command, signalling crond: a backup that
// older releases gave two lines would otherwise also go on running from the second.
void RemoveBackupLines(const char *command);

// UpdateBackupTaskToScheduler with the tasks already in the store.
int BackupTaskMove(const char *szCommand, const char *szConf, const char *szSection, int kind, BackupTasks &known);

}  // namespace updt::steps

#endif

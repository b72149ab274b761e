#define TARV_SOURCE_NAME "updater_lib"

#include <syslog.h>

#include <functional>
#include <string_view>

#include "common/log.h"
#include "crontab/crond.h"
#include "file/rewrite.h"
#include "sched/task_runner.h"
#include "updater/config_steps.h"

namespace {

constexpr char kCrontab[] = "/etc/crontab";

// Drops the lines drop accepts; an unchanged crontab is left as it is (same inode).
bool Filter(const std::function<bool(std::string_view)> &drop)
{
    bool dropped = false;
    tarv::file::Rewrite rewrite;
    rewrite.line = [&](std::string_view line, tarv::file::RewriteOut &out) {
        if (drop(line)) {
            dropped = true;
            return true;
        }
        return out.Put(line);
    };
    rewrite.end = [&](tarv::file::RewriteOut &) {
        return dropped ? tarv::file::RewriteEnd::kCommit : tarv::file::RewriteEnd::kDiscard;
    };
    const int written = tarv::file::RewriteFile(kCrontab, rewrite);
    tarv::crontab::CrontabDrop();
    return written >= 0;
}

bool HasVacuumdb(std::string_view line) { return line.find("vacuumdb") != std::string_view::npos; }

// As grep reads "/bin/rm -f /var/log/\*.html": the asterisk itself, then any one
// character but the line's end, then "html".
bool HasHtmlLogRemoval(std::string_view line)
{
    constexpr std::string_view kHead = "/bin/rm -f /var/log/*";
    constexpr std::string_view kTail = "html";
    for (size_t at = line.find(kHead); at != std::string_view::npos; at = line.find(kHead, at + 1)) {
        const size_t any = at + kHead.size();
        if (any < line.size() && line[any] != '\n' && line.substr(any + 1, kTail.size()) == kTail)
            return true;
    }
    return false;
}

}  // namespace

// Older releases kept database vacuuming and html-log removal in the crontab; both are
// gone. Filtered in the process: nothing goes through a fixed name in "/tmp", and a failed
// pass leaves the crontab as it was.
//
// This step also holds the task runner's name. It runs on every start before the services,
// whatever the release, and crond starts after it; the task lines stay in the crontab
// across a restart while "/tmp" is new, and until a task changes nothing else takes the
// name back from whoever put a program there first for crond to run as root.
int UpdateCrondConf(void)
{
    if (!Filter(HasVacuumdb))
        TARV_LOG(LOG_ERR, "Failed to remove vacuumdb from crontab.");
    if (!Filter(HasHtmlLogRemoval))
        TARV_LOG(LOG_ERR, "Failed to remove \"rm -f /var/log/\\*.html\" from crontab.");
    tarv::sched::TaskRunnerHoldAtStart();
    TARV_LOG(LOG_ERR, "%s", "UpdateCrondConf");
    return 0;
}

// The task runner's name in "/tmp", held by root before a crontab line naming it can run.
#include <fcntl.h>
#include <stdio.h>
#include <syslog.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "common/fd.h"
#include "common/log.h"
#include "crontab/crond.h"
#include "file/file_rewrite.h"
#include "file/rewrite.h"
#include "sched/task_runner.h"
#include "tarv/error.h"

namespace {

bool NamesRunner(std::string_view line) { return line.find(tarv::sched::kTaskRunner) != std::string_view::npos; }

// Whether a line of the crontab names the runner; -1 when it cannot be read (a missing
// crontab has no such line).
int CrontabNamesRunner()
{
    struct stat st {};
    int err = 0;
    bool statFailed = false;
    tarv::FilePtr in = tarv::file::OpenText(tarv::crontab::kCrontab, &st, &err, &statFailed);
    if (!in) {
        if (err == ENOENT)
            return 0;
        TARV_LOG(LOG_ERR, "Failed to read %s (errno=%d)", tarv::crontab::kCrontab, err);
        return -1;
    }
    char *line = nullptr;
    size_t cap = 0;
    int found = 0;
    while (found == 0 && getline(&line, &cap, in.get()) >= 0)
        found = NamesRunner(line) ? 1 : 0;
    // getline returns -1 at the end of the file and on an error alike, so ferror has to tell a
    // crontab that failed partway from one without such a line. A match found before that stands.
    const bool failed = found == 0 && ferror(in.get()) != 0;
    free(line);
    if (failed) {
        TARV_LOG(LOG_ERR, "Failed to read %s", tarv::crontab::kCrontab);
        return -1;
    }
    return found;
}

}  // namespace

bool tarv::sched::TaskRunnerHold()
{
    using tarv::file::OutputOpen;
    // The descriptor itself is not used and closes when the function returns; what counts is
    // whether the open succeeded.
    tarv::UniqueFd fd(tarv::file::OpenOutput(kTaskRunner, O_RDONLY, OutputOpen::kKeep, 0755));
    if (!fd) {
        TARV_LOG(LOG_ERR, "%s cannot be made root's (errno=%m); no task lines are written", kTaskRunner);
        return false;
    }
    return true;
}

int tarv::sched::TaskRunnerHoldAtStart()
{
    // Both 0 and -1 go straight back, so the runner's file is touched here only when a crontab
    // line names it.
    const int named = CrontabNamesRunner();
    if (named <= 0)
        return named;
    if (TaskRunnerHold())
        return 0;
    tarv::file::Rewrite rewrite;  // the crontab was there a moment ago
    // A line naming the runner returns true without Put, which drops it and lets the rewrite go
    // on; any other line is copied, and a failed Put is passed on.
    rewrite.line = [](std::string_view line, tarv::file::RewriteOut &out) { return NamesRunner(line) || out.Put(line); };
    rewrite.end = [](tarv::file::RewriteOut &) { return tarv::file::RewriteEnd::kCommit; };
    const int written = tarv::file::RewriteFile(tarv::crontab::kCrontab, rewrite);
    tarv::crontab::CrontabDrop();
    if (written < 0) {
        TARV_LOG(LOG_ERR, "The task lines of %s could not be removed. " TLIBC_ERR_FMT, tarv::crontab::kCrontab,
                 TLIBC_ERR_ARGS);
        return -1;
    }
    TARV_LOG(LOG_ERR, "The task lines are removed from %s until %s is root's", tarv::crontab::kCrontab, kTaskRunner);
    // This is a success although the hold failed, since the rewrite has left no line that names
    // the runner.
    return 0;
}

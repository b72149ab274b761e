// The task runner that crond starts as root for every task line of "/etc/crontab", and its
// name in "/tmp", which must be root's before crond may run a line naming it: for the
// crontab backend's sync and for the start-up phase before the services.
#ifndef TARV_LIB_SCHED_TASK_RUNNER_H
#define TARV_LIB_SCHED_TASK_RUNNER_H

namespace tarv::sched {

// The program crond starts for a task, with "--run id=" and the task id. It lives in "/tmp"
// by the platform's design; its lines are the only ones of "/etc/crontab" that hold it.
inline constexpr char kTaskRunner[] = "/tmp/tarvschedtask";

// Makes the runner's name root's: a regular file of root's alone that nobody else may
// write (the platform's runner) is kept; anything else there is removed (a directory moved
// aside) and an empty file of root's takes its place, which nobody else can replace in the
// sticky "/tmp". False, logged, when the name cannot be taken.
bool TaskRunnerHold();

// For a start before crond runs, with a "/tmp" that is new while the task lines stayed in
// the crontab: when a line names the runner, its name is held; when it cannot be, the
// runner's lines are removed from the crontab (logged) until the next sync writes them
// again. Without such a line nothing is made at the name. 0, or -1 when the crontab cannot
// be read or the lines of a name not held cannot be removed.
int TaskRunnerHoldAtStart();

}  // namespace tarv::sched

#endif

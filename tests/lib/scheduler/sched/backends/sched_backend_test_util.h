// What the backend tests share: task records, store fixtures and a look at the files.
#ifndef TARV_TESTS_SCHED_BACKENDS_UTIL_H
#define TARV_TESTS_SCHED_BACKENDS_UTIL_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tarv/sched.h"
#include "tarv/sched_backend.h"
#include "tarv_test.h"

namespace schedtest {

inline const std::string kStore = "/tmp/scheduled_tasks";
inline const std::string kKept = "/usr/tarv/etc/scheduled_tasks";
inline const std::string kCrontab = "/etc/crontab";

struct TaskDeleter {
    void operator()(TARV_SCHED_TASK *p) const { free(p); }
};
using TaskPtr = std::unique_ptr<TARV_SCHED_TASK, TaskDeleter>;

inline TaskPtr ZeroTask()
{
    return TaskPtr(static_cast<TARV_SCHED_TASK *>(calloc(1, sizeof(TARV_SCHED_TASK))));
}

// A task with the crontab backend's defaults (name NULL: the default name), daily at
// 2:30, running cmd.
inline TaskPtr NewTask(const char *name = nullptr, const char *cmd = "/bin/true")
{
    TaskPtr t = ZeroTask();
    t->backend = TARV_SCHED_BACKEND_TARVSCHEDULE;
    EXPECT_EQ(0, tarvschedule_get_default(t.get()));
    if (name != nullptr)
        snprintf(t->szName, sizeof(t->szName), "%s", name);
    snprintf(t->szCmd, sizeof(t->szCmd), "%s", cmd);
    t->runHour = 2;
    t->runMin = 30;
    return t;
}

// A stored section as another writer could have left it: "cmd" is Base64 ("ZWNobw==" is
// "echo"); extra lines are added at the end.
inline std::string Section(int id, const std::string &cmd = "ZWNobw==", const std::string &extra = "")
{
    const std::string n = std::to_string(id);
    return "[" + n + "]\nid=" + n + "\nname=Task " + n +
           "\nrun hour=2\nrun min=30\napp=\napp name=\naction=\ncmd=" + cmd +
           "\nstate=enabled\ntype=daily\n" + extra;
}

inline void WriteStore(const std::string &content, mode_t mode = 0644, uid_t uid = 0)
{
    tarvtest::WriteFile(kStore, content, mode, uid, 0);
}

// The section names of a section file, in file order.
inline std::vector<std::string> SectionNames(const std::string &path)
{
    std::vector<std::string> names;
    const std::string text = tarvtest::Exists(path) ? tarvtest::ReadFile(path) : "";
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        if (line.size() > 2 && line.front() == '[' && line.back() == ']')
            names.push_back(line.substr(1, line.size() - 2));
        pos = end + 1;
    }
    return names;
}

// The ids of a task list, in list order.
inline std::vector<int32_t> Ids(const TARV_SCHED_TASK *list)
{
    std::vector<int32_t> ids;
    for (; list != nullptr; list = list->next)
        ids.push_back(list->id);
    return ids;
}

inline std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

}  // namespace schedtest

#endif

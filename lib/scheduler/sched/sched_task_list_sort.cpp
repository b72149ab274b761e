// Sorting a task list by any key of the parameter table.
#include <syslog.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "common/log.h"
#include "sched_parm.h"
#include "tarv/error.h"
#include "tarv/sched.h"

namespace {

constexpr int kRows = 31;

}  // namespace

int TARVSchedTaskListSort(TARV_SCHED_TASK **pTaskList, const char *szKey, int order)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pTaskList) || !TLIBC_CHECK_ARG(NULL != szKey))
        return -1;
    if (*pTaskList == nullptr)
        return 0;
    for (int row = 0; tarv::sched::parm_table[row].key != nullptr; ++row) {
        if (strcmp(tarv::sched::parm_table[row].key, szKey) == 0)
            return SchedTaskListSortByParm(pTaskList, row, order);
    }
    return -1;
}

// A stable merge sort of the node pointers: the same order as swapping unequal neighbours
// until none is out of place, without its quadratic cost. Descending is the ascending
// order read backwards, so equal keys come out in the reverse of their earlier order.
int SchedTaskListSortByParm(TARV_SCHED_TASK **pTaskList, int row, int order)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != pTaskList) || !TLIBC_CHECK_ARG(NULL != *pTaskList) ||
        !TLIBC_CHECK_ARG(0 <= row && row < kRows))
        return -1;
    const tarv::sched::TARV_SCHED_PARM &parm = tarv::sched::parm_table[row];
    int n = 0;
    for (TARV_SCHED_TASK *t = *pTaskList; t != nullptr; t = t->next)
        ++n;
    std::vector<TARV_SCHED_TASK *> nodes;
    try {
        nodes.reserve(static_cast<size_t>(n));
        for (TARV_SCHED_TASK *t = *pTaskList; t != nullptr; t = t->next)
            nodes.push_back(t);
        std::stable_sort(nodes.begin(), nodes.end(), [&parm](const TARV_SCHED_TASK *a, const TARV_SCHED_TASK *b) {
            return parm.comparator(tarv::sched::Field(parm, a), tarv::sched::Field(parm, b)) < 0;
        });
    } catch (const std::bad_alloc &) {
        TARV_LOG(LOG_ERR, "calloc [%d] failed. %m", n);
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return -1;
    }
    if (order != 1)
        std::reverse(nodes.begin(), nodes.end());
    for (int i = 0; i + 1 < n; ++i)
        nodes[static_cast<size_t>(i)]->next = nodes[static_cast<size_t>(i) + 1];
    nodes.back()->next = nullptr;
    *pTaskList = nodes.front();
    return 0;
}

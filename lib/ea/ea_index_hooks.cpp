/*
 * Keeps one process-wide pointer to a table of index callbacks and forwards media and file index
 * requests through it. SetIndexHooks has to run first: with no table, MediaIndexAdd logs and
 * returns -1, and FileIndexAdd logs and drops the request. The pointer is stored as given, so the
 * table must outlive its last use.
 */
#include <syslog.h>

#include "common/log.h"
#include "ea/index_hooks.h"

namespace tarv::ea {
namespace {

constinit const IndexHooks *g_hooks = nullptr;

}  // namespace

void SetIndexHooks(const IndexHooks *hooks)
{
    g_hooks = hooks;
}

const IndexHooks *GetIndexHooks()
{
    return g_hooks;
}

int MediaIndexAdd(const char *szPath, const char *szPath2, MediaIndexOp op)
{
    if (g_hooks == nullptr) {
        TARV_LOG(LOG_ERR, "No index hook registered for mediaIndexAdd");
        return -1;
    }
    return g_hooks->mediaIndexAdd(szPath, szPath2, static_cast<int>(op));
}

void FileIndexAdd(const char *szPath, const char *szPath2, FileIndexOp op)
{
    if (g_hooks == nullptr) {
        TARV_LOG(LOG_ERR, "No index hook registered for fileIndexAdd");
        return;
    }
    g_hooks->fileIndexAdd(szPath, szPath2, static_cast<int>(op));
}

}  // namespace tarv::ea

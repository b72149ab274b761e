/*
 * Passes index requests to functions registered at run time through one shared hook table. When
 * the table yields no function, a media request returns -1 and a file request is dropped, its
 * caller learning nothing.
 */
#include "common/hook_table.h"
#include "ea/index_hooks.h"

namespace tarv::ea {
namespace {

constinit HookTable<IndexHooks> g_hooks("index");

}  // namespace

void SetIndexHooks(const IndexHooks *hooks)
{
    g_hooks.Set(hooks);
}

const IndexHooks *GetIndexHooks()
{
    return g_hooks.Get();
}

int MediaIndexAdd(const char *szPath, const char *szPath2, MediaIndexOp op)
{
    const auto call = g_hooks.Entry(&IndexHooks::mediaIndexAdd, "mediaIndexAdd");
    return call != nullptr ? call(szPath, szPath2, static_cast<int>(op)) : -1;
}

void FileIndexAdd(const char *szPath, const char *szPath2, FileIndexOp op)
{
    if (const auto call = g_hooks.Entry(&IndexHooks::fileIndexAdd, "fileIndexAdd"))
        call(szPath, szPath2, static_cast<int>(op));
}

}  // namespace tarv::ea

/*
 * Records the state of a join step under its own key, and keeps the first failure apart in
 * "winstate_func" and "winstate_error". Later calls still update their own keys but do not replace
 * that failure.
 */
#include <cstring>

#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/wins.h"

namespace {

// A stored value that is the start of "start" or "success" (the empty one too) is no failure.
bool NoFailure(const char *stored)
{
    // The length is that of the stored text, so "sta" matches "start", but "started" does not and
    // counts as a failure.
    const size_t n = strlen(stored);
    return strncmp(stored, "start", n) == 0 || strncmp(stored, "success", n) == 0;
}

}  // namespace

int TARVWinState1Set(const char *szKey, const char *szValue)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szKey) || !TLIBC_CHECK_ARG(NULL != szValue))
        return -1;
    if (TLIBCFileSetKeyValue(TARV_WIN_STATE_FILE, szKey, szValue, nullptr) < 0)
        return -1;
    char current[1024] = "";
    const int got = TLIBCFileGetKeyValue(TARV_WIN_STATE_FILE, "winstate_error", current, sizeof current, 0);
    if (got < 0)
        return -1;
    // Once "winstate_error" holds "Error System.", for example, a later "success" leaves both
    // summary keys alone. Until then they follow the latest call.
    if (got == 0 || NoFailure(current)) {
        if (TLIBCFileSetKeyValue(TARV_WIN_STATE_FILE, "winstate_func", szKey, nullptr) < 0 ||
            TLIBCFileSetKeyValue(TARV_WIN_STATE_FILE, "winstate_error", szValue, nullptr) < 0)
            return -1;
    }
    return 0;
}

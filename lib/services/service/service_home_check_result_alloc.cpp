/*
 * Packs a home check result into one block: the structure, then the user name, then the home path.
 * The two text pointers point into that same block, so a single free() releases everything and a
 * copied structure still depends on the original.
 */
#include <cstdlib>
#include <cstring>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/hash.h"
#include "tarv/service_home.h"
#include "tarv/str.h"

int TARVServiceHomeCheckResultAlloc(TARV_SERVICE_HOME_CHECK_RESULT **ppResult, TLIBSZHASH *pszConf)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != ppResult) || !TLIBC_CHECK_ARG(NULL != pszConf))
        return -1;
    const char *user = TLIBCSzHashGetValue(pszConf, "user name");
    const char *home = TLIBCSzHashGetValue(pszConf, "home path");
    if (user == nullptr || home == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const size_t cbUser = strlen(user) + 1;
    // For "bob" and "/h/bob" this is the structure plus 4 and 7 bytes, terminators included.
    const size_t size = sizeof(TARV_SERVICE_HOME_CHECK_RESULT) + cbUser + strlen(home) + 1;
    void *block = *ppResult;
    // *ppResult must be null or an earlier result, since its size word is read as the capacity to
    // reuse.
    size_t cbAlloc = block != nullptr ? static_cast<size_t>((*ppResult)->cbSize) : 0;
    if (TLIBCCheckAndRealloc(&block, &cbAlloc, size) != 0) {
        TARV_LOG(LOG_ERR, "TLIBCCheckAndRealloc() failed! " TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        // A block that came back null must not leave the caller holding the old address.
        if (block == nullptr)
            *ppResult = nullptr;
        return -1;
    }
    auto *result = static_cast<TARV_SERVICE_HOME_CHECK_RESULT *>(block);
    char *strings = reinterpret_cast<char *>(result + 1);
    memset(result, 0, sizeof *result);
    // The result's own size, also in a larger block reused: the size word never claims
    // more than the block holds.
    result->cbSize = static_cast<int32_t>(size);
    memcpy(strings, user, cbUser);
    memcpy(strings + cbUser, home, strlen(home) + 1);
    result->szUserName = strings;
    result->szHomePath = strings + cbUser;
    *ppResult = result;
    return 0;
}

void TARVServiceHomeCheckResultFree(TARV_SERVICE_HOME_CHECK_RESULT *pResult) { free(pResult); }

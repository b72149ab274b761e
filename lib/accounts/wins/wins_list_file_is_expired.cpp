#include <sys/stat.h>

#include <cstdint>
#include <ctime>

#include "tarv/wins.h"

int TARVWinListFileIsExpired(const char *szPath)
{
    struct stat st;
    if (szPath == nullptr || stat(szPath, &st) != 0)
        return 1;
    // Unsigned: a modification time in the future counts as expired too.
    const auto age = static_cast<uint64_t>(static_cast<int64_t>(time(nullptr)) - static_cast<int64_t>(st.st_mtime));
    return age > TARV_WIN_LIST_EXPIRE_SEC ? 1 : 0;
}

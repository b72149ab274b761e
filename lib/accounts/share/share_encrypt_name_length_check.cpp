#include <ftw.h>
#include <libgen.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "common/guard.h"
#include "tarv/error.h"
#include "tarv/log.h"
#include "tarv/share.h"

namespace {

// The longest file or folder name an encrypted share keeps: encrypted names grow.
constexpr size_t kMaxNameBytes = 142;

}  // namespace

int ShareEncryptNameLengthCheck(const char *szPath, const struct stat *pStat, int typeflag, struct FTW *pFtw)
{
    if (szPath == nullptr || pStat == nullptr || pFtw == nullptr || (typeflag != FTW_F && typeflag != FTW_D))
        return 0;
    // basename may change its argument: it works on a copy.
    char local[4095];
    tarv::MallocPtr<char> heap;
    char *copy = local;
    const size_t len = std::strlen(szPath);
    if (len < sizeof local) {
        std::memcpy(local, szPath, len + 1);
    } else {
        heap.reset(strdup(szPath));
        if (!heap) {
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            return 0;
        }
        copy = heap.get();
    }
    if (std::strlen(basename(copy)) <= kMaxNameBytes)
        return 0;
    TARVLogSet1(1, 3, typeflag == FTW_D ? 0x11800d14 : 0x11800d15, szPath, "", "", "");
    TLIBC_ERR_SET(TLIB_ERR_NAME_TOO_LONG);
    return 1;
}

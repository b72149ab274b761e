#include <cstring>

#include "common/error_keep.h"
#include "tarv/file_stat.h"
#include "wins_internal.h"

int WinFileNonEmptyCheck(const char *szPath)
{
    tarv::ErrorKeep keep;  // a question: a missing file only means "empty"
    TARVSTAT st;
    memset(&st, 0, sizeof st);
    return szPath != nullptr && TLIBCFileStat(szPath, TARVST_STAT_BASIC, &st) == 0 && st.st.st_size != 0 ? 0 : -1;
}

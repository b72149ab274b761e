#include <cstring>

#include "common/error_keep.h"
#include "tarv/file.h"
#include "tarv/wins.h"

int TARVWinIsADS(void)
{
    tarv::ErrorKeep keep;  // a question: an unreadable file only means "no"
    char security[256] = "";
    return TLIBCFileGetKeyValue(TARV_WIN_SMB_CONF, "security", security, sizeof security, 0) > 0 &&
                   strcmp(security, "ads") == 0
               ? 1
               : 0;
}

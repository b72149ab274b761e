/*
 * Stores "yes" for exactly 1 and "no" for any other number.
 */
#include "tarv/conf.h"
#include "tarv/share.h"

int ShareHomeRecycleBinSet(int on)
{
    return TLIBCINFOSetKeyValue("enable_homeshare_recyclebin", on == 1 ? "yes" : "no");
}

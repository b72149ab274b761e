#include "tarv/error.h"
#include "tarv/share.h"

// Stands for the encryption actions until their module is in the tree.
int TARVShareEncryptionAction(TARV_SHARE_ENC_ACTION action, TARVSHAREENCINFO *pRequest)
{
    (void)action;
    (void)pRequest;
    TLIBC_ERR_SET(TLIB_ERR_NOT_SUPPORTED);
    return -1;
}

#include "common/guard.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/hash.h"
#include "tarv/list.h"
#include "usbcopy/usbcopy_internal.h"

int USBCopyDestFolderKeyGet(int type, char *buf, int cbBuf)
{
    const tarv::usbcopy::TypeKeys *keys = tarv::usbcopy::KeysOf(type);
    if (keys == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const int got = TLIBCFileGetKeyValue(TLIB_INFO_CONF, keys->dest, buf, cbBuf, 0);
    if (got != 0)
        return got;
    // The reader says 0 for an empty value too; but "no destination" is the user's choice
    // and must not be taken for a missing key, which gets repaired.
    tarv::ListOwner wanted(TLIBCSzListAlloc(0));
    tarv::HashOwner pairs(TLIBCSzHashAlloc(0));
    if (wanted.p == nullptr || pairs.p == nullptr || TLIBCSzListPush(wanted.addr(), keys->dest) < 0) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (TLIBCFileGetKeys(TLIB_INFO_CONF, wanted.p, pairs.addr(), "=") < 0)
        return -1;
    if (TLIBCSzHashGetValue(pairs.p, keys->dest) == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
        return 0;
    }
    if (buf == nullptr)
        return 1;  // the size alone was asked for
    if (cbBuf < 1) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return -1;
    }
    buf[0] = '\0';
    return 1;
}

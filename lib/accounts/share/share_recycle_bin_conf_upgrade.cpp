#include "common/error_keep.h"
#include "common/guard.h"
#include "share/share_internal.h"
#include "tarv/conf.h"
#include "tarv/file.h"
#include "tarv/list.h"
#include "tarv/share.h"

namespace {

constexpr char kOldSwitch[] = "cifs_recycle_bin_enabled";

// Every share's switch, the user homes first; the first failure stops. The changes share
// one open share database, and smb.conf is written once at the end unless hook scripts or
// the access map must read it in between.
int SwitchEveryShareOn()
{
    tarv::ListOwner list(TLIBCSzListAlloc(1024));
    if (list.p == nullptr)
        return -1;
    if (TARVShareEnum(list.addr(), TARV_SHARE_ENUM_ALL) < 0)
        return -1;
    if (TARVShareRecycleStatusSet("home", 1) != 0)
        return -1;
    tarv::share::ChangeBatch batch;
    for (int i = 0; i < list.p->nItem; ++i) {
        if (tarv::share::ShareRecycleStatusSetIn(&batch, TLIBCSzListGet(list.p, i), 1) != 0) {
            // smb.conf shows the shares switched before the failure, as the cache does.
            tarv::ErrorKeep keep;
            batch.Flush();
            return -1;
        }
    }
    return batch.Flush();
}

}  // namespace

int TARVShareRecycleBinConfUpgrade(void)
{
    // A failure keeps the old switch, so that the next run starts over.
    if (TLIBCFileCheckKeyValue(TLIB_INFO_CONF, kOldSwitch, "yes", 0) && SwitchEveryShareOn() != 0)
        return -1;
    TLIBCFileRemoveKey(TLIB_INFO_CONF, kOldSwitch);
    return 0;
}

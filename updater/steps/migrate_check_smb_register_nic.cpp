// Drops vanished interfaces from "register nic": the stored text is split into a list,
// TARVWinCheckNic goes over the list, and what it then holds is joined again with commas. The
// settings are saved only when the check's count differs from the number of names given. An empty
// field ends the step with success.
#define TARV_SOURCE_NAME "updater_lib"

#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/list.h"
#include "tarv/str.h"
#include "tarv/wins.h"
#include "updater/config_steps.h"

// "register nic" may name interfaces that no longer exist: only those that do stay.
int MigrateCheckSmbRegisterNic(void)
{
    return tarv::OrOutOfMemory(-1, [] {
        tarv::ListOwner list(TLIBCSzListAlloc(1024));
        if (list.p == nullptr)
            return -1;
        TARVWINADVCONF conf;
        memset(&conf, 0, sizeof conf);
        if (TARVWinGetAdvConf(&conf) != 0)
            return -1;
        // The field is read as a string from here on, so its end is forced first.
        conf.szRegisterNic[sizeof conf.szRegisterNic - 1] = '\0';
        if (conf.szRegisterNic[0] == '\0')
            return 0;
        const int given = TLIBCStrSep(conf.szRegisterNic, ",", list.addr());
        if (given < 0)
            return -1;
        if (TARVWinCheckNic(list.p) == given)
            return 0;
        std::string joined;
        for (int i = 0; i < list.p->nItem; ++i) {
            if (i > 0)
                joined += ",";
            joined += TLIBCSzListGet(list.p, i);
        }
        memset(conf.szRegisterNic, 0, sizeof conf.szRegisterNic);
        // At most the field size less one is copied, so the last zeroed byte still ends the text.
        memcpy(conf.szRegisterNic, joined.data(), std::min(joined.size(), sizeof conf.szRegisterNic - 1));
        return TARVWinSetAdvConf(conf, TARV_WIN_ADVCONF_DOMAIN) < 0 ? -1 : 0;
    });
}

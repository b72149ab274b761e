#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include "common/error_keep.h"
#include "common/log.h"
#include "file/rewrite.h"
#include "net/service_hooks.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/lock.h"
#include "tarv/net.h"
#include "tarv/proc.h"

namespace {

// The resolver file the mode chooses, or null when there is nothing to take.
const char *ChooseSource()
{
    char mode[64] = "";
    if (TLIBCFileGetKeyValue(TLIB_INFO_CONF, "dns_mode", mode, sizeof mode, 0) > 0 && strcasecmp(mode, "static") == 0)
        return TLIBCFileExist(TARV_RESOLV_CONF_STATIC) == 1 ? TARV_RESOLV_CONF_STATIC : nullptr;
    // An error of the connection test counts as a connection.
    if (TLIBCFileExist(TARV_RESOLV_CONF_PPPOE) == 1 && tarv::net::PPPoEIsRunning(0) != 0)
        return TARV_RESOLV_CONF_PPPOE;
    if (TLIBCFileExist(TARV_RESOLV_CONF_DHCPC) == 1) {
        if (TLIBCProcIsProcAlive("/sbin/dhcpcd") == 1)
            return TARV_RESOLV_CONF_DHCPC;
        // Left by a client that has gone: it no longer speaks for the network.
        unlink(TARV_RESOLV_CONF_DHCPC);
    }
    return nullptr;
}

// Puts the source in place of the live file and tells the daemons that read it; false
// leaves the old one as it was.
bool Replace(const char *source)
{
    // A new file 0644 of the caller's, whatever stood at the name, as the copy made it.
    tarv::file::Rewrite copy;
    copy.createMode = 0644;
    copy.fresh = true;
    copy.replaceLink = true;
    if (tarv::OrOutOfMemory(-1, [&] { return tarv::file::CopyFileOver(source, TARV_RESOLV_CONF, copy); }) != 0) {
        TARV_LOG(LOG_ERR, "copy %s form %s failed: %m", TARV_RESOLV_CONF, source);
        TLIBC_ERR_SET(TLIB_ERR_COPY);
        return false;
    }
    tarv::net::DDNSDaemonAction(4);
    tarv::net::NetService(TLIB_NET_SERVICE_RELAY, TLIB_NET_SERVICE_RELOAD);
    return true;
}

int Update()
{
    const char *source = ChooseSource();
    if (source == nullptr)
        return 0;
    if (TLIBCExec("/usr/bin/diff", source, TARV_RESOLV_CONF, nullptr, nullptr) == 0)
        return 0;
    if (TLIBCFileLock(TLIB_LOCK_HOST | LOCK_EX | LOCK_NB, 5) != 0) {
        TARV_LOG(LOG_ERR, "TLIBCFileLock failed." TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    const bool replaced = Replace(source);
    // Only the hold this call took goes: a caller's own hold stays.
    {
        tarv::ErrorKeep keep;
        TLIBCFileUnlock(TLIB_LOCK_HOST);
    }
    return replaced ? 0 : -1;
}

}  // namespace

int TLIBNetDNSUpdate(void)
{
    const int result = Update();
    // The static list lives until this update only, whatever became of it.
    tarv::ErrorKeep keep;
    unlink(TARV_RESOLV_CONF_STATIC);
    return result;
}

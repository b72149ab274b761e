/*
 * Rewrites the key=value file of one network device so that it describes a plain interface, a
 * bridge, a LAN bridge or a port of a bridge. The input is checked first, since the device name
 * becomes part of the path and the other texts become lines of the file. The keys are then sorted
 * into two hashes, one to set and one to remove, and both go to TLIBCFileSetKeys in a single call.
 * A null ip leaves the address keys out of both hashes.
 */
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "common/text.h"
#include "proc/run.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/hash.h"
#include "tarv/net.h"

namespace {

// A device name becomes part of a path: 1 to 15 characters, none of them "/", a blank or
// a control character, and not "." or "..".
bool IsDeviceName(const char (&name)[16])
{
    const size_t n = strnlen(name, sizeof(name));
    // A length equal to the field size means that no terminator was found in the 16 bytes. This
    // test has to come before the strcmp calls in the condition, which need a terminated string.
    if (n == 0 || n == sizeof(name) || strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
        return false;
    for (size_t i = 0; i < n; ++i) {
        // iscntrl is undefined for negative values, which a plain char above 0x7f can have.
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '/' || c == ' ' || iscntrl(c))
            return false;
    }
    return true;
}

// A value written into the file: terminated inside its field and one line.
template <size_t N>
bool IsLineValue(const char (&field)[N])
{
    return strnlen(field, N) < N && !tarv::HasLineBreak(field);
}

// The hash goes in by address, so the call can replace the pointer that the owner holds.
bool Set(TLIBSZHASH **hash, const char *key, const char *value) { return TLIBCSzHashSetValue(hash, key, value) >= 0; }

}  // namespace

int TLIBNetSetBridgeConfig(const TARV_NET_IP_CONF *ip, const TARV_NET_BRIDGE_CONF *bridge)
{
    // Address and netmask are checked even for a DHCP setup that does not write them.
    const bool valid = bridge != nullptr && IsDeviceName(bridge->device) && IsLineValue(bridge->name) &&
                       (ip == nullptr || (IsLineValue(ip->address) && IsLineValue(ip->netmask)));
    if (!valid) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        TARV_LOG(LOG_ERR, "Wrong Parameter.");
        return -1;
    }
    tarv::HashOwner set(TLIBCSzHashAlloc(1024));
    tarv::HashOwner remove(TLIBCSzHashAlloc(1024));
    if (set.p == nullptr || remove.p == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        return -1;
    }
    const char *name = bridge->name;
    // Once one Set fails, filled stays false and the && chains skip the remaining ones.
    bool filled = Set(set.addr(), "DEVICE", bridge->device);
    // Each kind puts TYPE, PRIMARY, BRIDGE and LOCAL_LAN into exactly one of the two hashes, so
    // that nothing is left over when a device changes its kind. A new kind must place all four as
    // well.
    switch (bridge->kind) {
    case TARV_NET_KIND_INTERFACE:
        filled = filled && Set(remove.addr(), "TYPE", "") && Set(remove.addr(), "PRIMARY", "") &&
                 Set(remove.addr(), "BRIDGE", "") && Set(remove.addr(), "LOCAL_LAN", "");
        break;
    case TARV_NET_KIND_BRIDGE:
        filled = filled && Set(set.addr(), "TYPE", "bridge") && Set(set.addr(), "PRIMARY", name) &&
                 Set(remove.addr(), "BRIDGE", "") && Set(remove.addr(), "LOCAL_LAN", "");
        break;
    case TARV_NET_KIND_LAN_BRIDGE:
        filled = filled && Set(set.addr(), "TYPE", "bridge") && Set(set.addr(), "PRIMARY", name) &&
                 Set(remove.addr(), "BRIDGE", "") && Set(set.addr(), "LOCAL_LAN", "yes");
        break;
    case TARV_NET_KIND_PORT:
        filled = filled && Set(remove.addr(), "TYPE", "") && Set(remove.addr(), "PRIMARY", "") &&
                 Set(set.addr(), "BRIDGE", name) && Set(remove.addr(), "LOCAL_LAN", "");
        break;
    default:
        TARV_LOG(LOG_ERR, "Failed to set bridge config with wrong type.");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (ip != nullptr) {
        // DHCP moves IPADDR and NETMASK to the remove hash, so an earlier static address does not
        // linger.
        filled = filled && Set(set.addr(), "ONBOOT", ip->onBoot ? "yes" : "no");
        if (ip->isStatic)
            filled = filled && Set(set.addr(), "IPADDR", ip->address) && Set(set.addr(), "NETMASK", ip->netmask) &&
                     Set(set.addr(), "BOOTPROTO", "static");
        else
            filled = filled && Set(set.addr(), "BOOTPROTO", "dhcp") && Set(remove.addr(), "IPADDR", "") &&
                     Set(remove.addr(), "NETMASK", "");
    }
    // A half-filled pair of hashes must not reach the file, so this return comes before any change
    // on disk.
    if (!filled)
        return -1;

    char path[64];
    snprintf(path, sizeof(path), TARV_NET_IFCFG_FORMAT, bridge->device);  // fits: the device is 15 at most
    struct stat st;
    // A device without a file yet has nothing to copy.
    if (lstat(path, &st) == 0) {
        // The saved copy is a courtesy: whether it worked does not change the rewrite.
        tarv::proc::RunSpec spec;
        spec.argv = {"/bin/cp", "-f", path, std::string(path) + ".saved"};
        spec.timeoutMs = 60 * 1000;
        tarv::proc::Run(spec);
    }
    return TLIBCFileSetKeys(path, set.p, remove.p, "%s=%s\n") < 0 ? -1 : 0;
}

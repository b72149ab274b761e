/*
 * Finds one line of the layer map, by UUID or by device path, and passes its value to
 * TARVVirtualSpaceLayerEntryParse to fill a hash, a list or both. The map is read under the shared
 * lock, so a writer holding the exclusive lock is never seen halfway. A missing map, one that
 * cannot be opened and an absent entry all give TLIB_ERR_NOT_FOUND, which is how
 * TARVVirtualSpaceInfoCheck tells a space without layers from a failure.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "file/file_rewrite.h"
#include "tarv/file.h"
#include "tarv/virtual_space.h"

namespace {

// The line whose SPACE pair holds devPath: its key and its value between the quotes.
// A line whose SPACE pair is its last pair (no "," after it) is not an entry.
bool ScanByDevice(FILE *fp, const char *devPath, std::string &uuid, std::string &value)
{
    // One buffer serves all lines: getline grows it as needed.
    tarv::MallocPtr<char> line;
    size_t cap = 0;
    bool found = false;
    while (!found && getline(tarv::Addr(line), &cap, fp) >= 0) {
        const char *eq = strstr(line.get(), "=\"");
        if (eq == nullptr || eq - line.get() >= 512)
            continue;
        // Points at the opening quote itself, so last == open below means that the closing quote
        // is missing.
        const char *open = eq + 1;
        const char *space = strstr(open, VSPACE_KEY_SPACE ":");
        const char *last = strrchr(open, '"');
        if (space == nullptr || last == nullptr || last == open)
            continue;
        const char *dev = space + strlen(VSPACE_KEY_SPACE ":");
        const char *comma = strchr(dev, ',');
        if (comma == nullptr || comma > last)
            continue;
        // Compared whole, so "/dev/sda" does not match a line for "/dev/sda1".
        if (std::string(dev, comma) != devPath)
            continue;
        // The text between the quotes may have at most 1023 characters, which is also what the
        // 1024-byte buffer of the UUID lookup holds beside its terminator.
        if (last - open - 1 >= 1024)
            continue;
        uuid.assign(line.get(), static_cast<size_t>(eq - line.get()));
        value.assign(open + 1, last);
        found = true;
    }
    return found;
}

}  // namespace

int TARVVirtualSpaceLayerGet(const char *path, const VSPACE_LAYER_KEY *key, TLIBSZHASH **hash,
                             VSPACE_LAYER_PAIR **list)
{
    // At least one key is needed, and the UUID wins when both are set. A hash that is passed in
    // must already be allocated.
    if (path == nullptr || key == nullptr || (key->szUUID == nullptr && key->szDevPath == nullptr) ||
        (hash != nullptr && *hash == nullptr)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Answered before locking, so a system without a map never waits for the lock.
    if (access(path, F_OK) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
        return -1;
    }
    VSPACE_LAYER_LOCK lock{};
    if (TARVVirtualSpaceLayerLock(VSPACE_LAYER_LOCK_SHARED, &lock) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_LOCK);
        return -1;
    }
    // Every way out lets go of the lock: a kept one stalls every later writer.
    const int rc = tarv::OrOutOfMemory(-1, [&] {
        // Only root's own map counts: anything planted at its name is no entry.
        tarv::FilePtr fp = tarv::file::OpenTable(path);
        if (!fp) {
            if (key->szUUID == nullptr)
                TARV_LOG(LOG_ERR, "failed to fopen [%s], errno=%m", path);
            TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
            return -1;
        }
        std::string uuid, value;
        if (key->szUUID != nullptr) {
            char buf[1024];
            const int r = TLIBCFileGetKeyValue(path, key->szUUID, buf, sizeof(buf), 0);
            // A map that cannot be opened at this point is reported like a missing key; other
            // errors are logged and keep their own code.
            if (r == 0 || (r < 0 && TLIBCErrGet() == TLIB_ERR_OPEN)) {
                TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
                return -1;
            }
            if (r < 0) {
                TARV_LOG(LOG_ERR, "failed to get key (%s) from %s. " TLIBC_ERR_FMT, key->szUUID, path,
                         TLIBC_ERR_ARGS);
                return -1;
            }
            uuid = key->szUUID;
            value = buf;
        } else if (!ScanByDevice(fp.get(), key->szDevPath, uuid, value)) {
            TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
            return -1;
        }
        if (TARVVirtualSpaceLayerEntryParse(value.c_str(), hash, list) != 0)
            return -1;
        // The line's own key is not part of its value, so it is added here, and to the hash only:
        // a list never carries it.
        if (hash != nullptr && TLIBCSzHashSetValue(hash, VSPACE_KEY_UUID, uuid.c_str()) < 0)
            return -1;
        return 0;
    });
    TARVVirtualSpaceLayerUnlock(&lock);
    return rc;
}

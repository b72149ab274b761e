/*
 * Collects the records of space builds in progress from the files that builder processes keep in
 * SPACE_TMP_DIR. The file name gives the builder's pid and number; a file whose builder is gone is
 * deleted, and the others are read as key=value text into a hash, from which Fill makes a record.
 * Records gather in a private list that reaches the caller once the directory has been read
 * through, so a failure returns none of them.
 */
#include <dirent.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unistd.h>

#include "common/guard.h"
#include "common/log.h"
#include "space/space_internal.h"
#include "tarv/file.h"
#include "tarv/hash.h"
#include "tarv/proc.h"
#include "tarv/str.h"
#include "tarv/list.h"

namespace {

// In the order the builder's file lists them.
const char *const kKeys[] = {
    "pid",      "path",       "space_type", "device_type",    "step",     "build_task", "is_add_spare",
    "pool_path", "building_devices", "disks", "raid_level", "reuse_space_id", "target_space_path",
};

// The builder's pid and number from a name that is "space_building_<n>_<m>" through and
// through; any other entry of the directory is none of ours.
bool ParseName(std::string_view name, int &pid, int &number)
{
    constexpr std::string_view kPrefix = SPACE_BUILDING_FILE_PREFIX;
    if (name.substr(0, kPrefix.size()) != kPrefix)
        return false;
    name.remove_prefix(kPrefix.size());
    // Takes a run of digits off the front of name. The limit is checked at each digit, so v cannot
    // overflow and 2147483648 is refused; signs and blanks are not digits and fail too.
    auto take = [&](int &out) {
        std::size_t n = 0;
        long long v = 0;
        while (n < name.size() && name[n] >= '0' && name[n] <= '9') {
            v = v * 10 + (name[n] - '0');
            if (v > INT_MAX)
                return false;
            ++n;
        }
        if (n == 0)
            return false;
        out = static_cast<int>(v);
        name.remove_prefix(n);
        return true;
    };
    if (!take(pid) || name.empty() || name[0] != '_')
        return false;
    name.remove_prefix(1);
    // Anything after the second number is refused: space_building_12_3 gives 12 and 3,
    // space_building_12_3.tmp is skipped.
    return take(number) && name.empty();
}

void CopyText(char *dst, std::size_t size, const char *value)
{
    // A missing key leaves the field as it was, empty in a new record; a text that is too long is
    // cut.
    if (value != nullptr)
        snprintf(dst, size, "%s", value);
}

int Number(TLIBSZHASH *hash, const char *key)
{
    const char *v = TLIBCSzHashGetValue(hash, key);
    // A missing key reads as 0, the same as a stored 0.
    return v != nullptr ? atoi(v) : 0;
}

void Split(TLIBSZHASH *hash, const char *key, TLIBSZLIST **list)
{
    const char *v = TLIBCSzHashGetValue(hash, key);
    // A failed split is logged and the record is kept.
    if (v != nullptr && TLIBCStrTok(v, ",", list) < 0)
        TARV_LOG(LOG_DEBUG, "Failed to TLIBCStrTok, val='%s'", v);
}

void Fill(SPACE_BUILDING *rec, TLIBSZHASH *hash)
{
    rec->pid = Number(hash, "pid");
    CopyText(rec->szPath, sizeof(rec->szPath), TLIBCSzHashGetValue(hash, "path"));
    rec->spaceType = Number(hash, "space_type");
    rec->deviceType = Number(hash, "device_type");
    rec->step = Number(hash, "step");
    rec->buildTask = Number(hash, "build_task");
    rec->isAddSpare = Number(hash, "is_add_spare");
    CopyText(rec->szPoolPath, sizeof(rec->szPoolPath), TLIBCSzHashGetValue(hash, "pool_path"));
    Split(hash, "building_devices", &rec->pBuildingDevices);
    Split(hash, "disks", &rec->pDisks);
    rec->raidLevel = Number(hash, "raid_level");
    CopyText(rec->szReuseSpaceId, sizeof(rec->szReuseSpaceId), TLIBCSzHashGetValue(hash, "reuse_space_id"));
    CopyText(rec->szTargetSpacePath, sizeof(rec->szTargetSpacePath), TLIBCSzHashGetValue(hash, "target_space_path"));
}

}  // namespace

// Inserts after the head instead of at the end, so the head stays the same and no walk is needed:
// pushing A, B and C gives A, C, B.
void tarv::space::SpaceBuildingPush(SPACE_BUILDING **list, SPACE_BUILDING *record)
{
    if (list == nullptr || record == nullptr)
        return;
    if (*list == nullptr) {
        record->next = nullptr;
        *list = record;
        return;
    }
    record->next = (*list)->next;
    (*list)->next = record;
}

int TARVSpaceBuildFileGet(SPACE_BUILDING **list)
{
    using namespace tarv::space;
    // The list must be null on entry, since the result overwrites the pointer.
    if (list == nullptr || *list != nullptr) {
        TARV_LOG(LOG_DEBUG, "Parameter error");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    switch (CheckSpaceDir()) {
    case DirState::kMissing:
        // Without the directory there are no builds: success, with the caller's list still null.
        return 0;
    case DirState::kRefused:
        return -1;
    case DirState::kTrusted:
        break;
    }
    tarv::DirPtr dir(opendir(SPACE_TMP_DIR));
    if (!dir) {
        if (errno == ENOENT)
            TLIBC_ERR_SET(TLIB_ERR_NO_SUCH_FILE);
        TARV_LOG(LOG_DEBUG, "Failed to alloc open dir %s, errno=%m", SPACE_TMP_DIR);
        return -1;
    }
    tarv::HashOwner hash(TLIBCSzHashAlloc(1024));
    tarv::ListOwner keys(TLIBCSzListAlloc(1024));
    bool ok = hash.p != nullptr && keys.p != nullptr;
    for (const char *k : kKeys)
        ok = ok && TLIBCSzListPush(keys.addr(), k) >= 0;
    if (!ok) {
        TARV_LOG(LOG_DEBUG, "Failed to alloc hash, tarv_err = 0x%X", TLIBCErrGet());
        return -1;
    }

    SPACE_BUILDING *read = nullptr;
    auto fail = [&] {
        TARVSpaceBuildFileObjectFree(read);
        return -1;
    };
    while (dirent *e = readdir(dir.get())) {
        int pid = 0, number = 0;
        if (!ParseName(e->d_name, pid, number))
            continue;
        char path[64];
        int len = snprintf(path, sizeof(path), SPACE_TMP_DIR "/%s", e->d_name);
        // A path that does not fit would name another file.
        if (len < 0 || static_cast<std::size_t>(len) >= sizeof(path))
            continue;
        // The check comes before the read, so a file left by a dead builder is removed whatever it
        // holds.
        if (!TLIBCProcIsAlive(pid)) {
            unlink(path);
            continue;
        }
        // Without this, a key missing from this file would keep the value of the file before.
        TLIBCSzHashClear(hash.p);
        const int got = TLIBCFileGetKeys(path, keys.p, hash.addr(), "=");
        // One unreadable file of a live builder fails the whole call, and the records read so far
        // are freed.
        if (got <= 0) {
            TARV_LOG(LOG_DEBUG, "Failed to alloc open %s, errno=%m", path);
            if (got == 0)
                TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
            else if (TLIBCErrGet() == TLIB_ERR_OPEN)
                TLIBC_ERR_SET(TLIB_ERR_NO_SUCH_FILE);
            return fail();
        }
        SPACE_BUILDING *rec = TARVSpaceBuildFileObjectAlloc();
        if (rec == nullptr)
            return fail();
        Fill(rec, hash.p);
        // The number comes from the file name; it is not among the keys.
        rec->number = number;
        SpaceBuildingPush(&read, rec);
    }
    *list = read;
    return 0;
}

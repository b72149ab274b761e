/*
 * Opens the meta area of a volume group and supplies the operations on its key and value entries.
 * The area is a header followed by slots of equal size, each holding a key and a value; a special
 * key marks a free slot. The operations find entries through Scan, which relies on the entry count
 * in the header, so adding and deleting must keep that count in step with the slots.
 * TARVSpacePoolMetaOpen hands out the table of operations only after magic and version have
 * matched.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "common/log.h"
#include "space/space_internal.h"

namespace {

using namespace tarv::space;

constexpr int kField = POOL_META_FIELD_SIZE;
constexpr off_t kSlotSize = 2 * kField;

// Slot 0 begins right behind the header, and slot 2 at POOL_META_HEADER_SIZE + 4 * kField, as each
// slot is two fields long.
off_t SlotOffset(int slot) { return POOL_META_HEADER_SIZE + kSlotSize * slot; }

// Scan refills one Slot for each step, so a callback must copy whatever it wants to keep.
struct Slot {
    int index = 0;
    char key[kField];
    char value[kField];
};

// Visits the slots from the first until as many live
// entries as the header counts have been seen; free slots are passed over. visit returns
// true to stop. The slots read are counted in *read.
int Scan(POOL_META *meta, const std::function<bool(Slot &)> &visit, bool onFree = false,
         const std::function<void(const Slot &)> &freeSlot = nullptr, int *read = nullptr)
{
    // Every operation starts right after the header, also a second one on the same open.
    if (lseek(meta->fd, POOL_META_HEADER_SIZE, SEEK_SET) != POOL_META_HEADER_SIZE) {
        TARV_LOG(LOG_ERR, "failed to read meta from %s ", meta->szPath);
        TLIBC_ERR_SET(TLIB_ERR_IO);
        return -1;
    }
    Slot s;
    uint32_t seen = 0;
    // The limit is the number of live entries, not of slots. With a count of 2 and the slots A,
    // free, B, three slots are read; with a count of 0 nothing is read.
    for (s.index = 0; seen < meta->header.count; ++s.index) {
        // The value is read for a free slot too, which keeps the descriptor on a slot boundary for
        // the next step.
        if (SpaceIntReadString(meta->fd, s.key, kField) != 0 || SpaceIntReadString(meta->fd, s.value, kField) != 0) {
            TARV_LOG(LOG_ERR, "failed to read meta from %s ", meta->szPath);
            return -1;
        }
        // A full or damaged field never runs past its end.
        s.key[kField - 1] = '\0';
        s.value[kField - 1] = '\0';
        // Set before the free-slot check, so free slots that were passed over are counted as well.
        if (read != nullptr)
            *read = s.index + 1;
        if (strcmp(s.key, POOL_META_DELETED_KEY) == 0) {
            if (onFree && freeSlot)
                freeSlot(s);
            continue;
        }
        ++seen;
        if (visit(s))
            return 1;
    }
    return 0;
}

// With setCode false the problem is only logged and the error code stays as it was.
bool BadParameters(bool setCode)
{
    TARV_LOG(LOG_ERR, "Bad parameters");
    if (setCode)
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
    return true;
}

// A text the area can hold with its NUL.
bool Fits(const char *text) { return strnlen(text, kField) < static_cast<size_t>(kField); }

// The seek is needed because the operations leave the descriptor among the slots and SetHeader
// writes wherever it stands.
int WriteHeaderAt0(POOL_META *meta)
{
    if (lseek(meta->fd, 0, SEEK_SET) != 0 || SetHeader(meta) != 0) {
        TARV_LOG(LOG_ERR, "failed to set meta header");
        return -1;
    }
    return 0;
}

// Adds a new entry and never overwrites: a key that is already live fails with
// SPACE_ERR_POOL_META_KEY_EXISTS. Success is 0 here, while update and delete give 1.
int PoolMetaAdd(POOL_META *meta, const char *key, const char *value)
{
    if (meta == nullptr || meta->fd < 0 || key == nullptr || value == nullptr) {
        BadParameters(false);
        return -1;
    }
    if (!Fits(key) || !Fits(value)) {
        BadParameters(true);
        return -1;
    }
    // Every live entry is compared, also those after a free slot; the entry then goes
    // into the first free slot, or after the last slot read.
    int firstFree = -1, read = 0;
    int rc = Scan(
        meta, [&](Slot &s) { return strcmp(s.key, key) == 0; }, true,
        [&](const Slot &s) {
            if (firstFree < 0)
                firstFree = s.index;
        },
        &read);
    if (rc < 0)
        return -1;
    if (rc == 1) {
        TLIBC_ERR_SET(SPACE_ERR_POOL_META_KEY_EXISTS);
        return -1;
    }
    // For the slots A, free, B the entry goes into slot 1. For A, B, with or without free slots
    // behind them, the scan ends after B with read at 2, and slot 2 is used.
    const int slot = firstFree >= 0 ? firstFree : read;
    if (lseek(meta->fd, SlotOffset(slot), SEEK_SET) != SlotOffset(slot)) {
        TARV_LOG(LOG_ERR, "failed to lseek meta (%s,%s)", key, value);
        TLIBC_ERR_SET(TLIB_ERR_IO);
        return -1;
    }
    if (SpaceIntWriteString(meta->fd, key, kField) != 0 || SpaceIntWriteString(meta->fd, value, kField) != 0) {
        TARV_LOG(LOG_ERR, "failed to write meta (%s,%s)", key, value);
        return -1;
    }
    // The count rises only after both fields are written, so a failed entry write leaves the
    // header alone. If the header write fails, the count in memory is taken back.
    ++meta->header.count;
    if (WriteHeaderAt0(meta) != 0) {
        --meta->header.count;
        return -1;
    }
    return 0;
}

// Copies the other half of the first matching entry into buf, cut to size - 1 characters if
// longer. Gives 1 when found, and 0 with buf untouched when not.
int GetBy(POOL_META *meta, const char *text, char *buf, int size, bool byValue)
{
    if (meta == nullptr || meta->fd < 0 || text == nullptr || buf == nullptr || size <= 0) {
        BadParameters(!byValue);
        return -1;
    }
    return Scan(meta, [&](Slot &s) {
        if (strcmp(byValue ? s.value : s.key, text) != 0)
            return false;
        snprintf(buf, static_cast<size_t>(size), "%s", byValue ? s.key : s.value);
        return true;
    });
}

int PoolMetaGetByKey(POOL_META *meta, const char *key, char *buf, int size)
{
    return GetBy(meta, key, buf, size, false);
}

int PoolMetaGetByValue(POOL_META *meta, const char *value, char *buf, int size)
{
    return GetBy(meta, value, buf, size, true);
}

// Replaces the value of an existing key. An absent key gives 0 and writes nothing; a replaced
// value gives 1. The header is not rewritten, because the number of entries stays the same.
int PoolMetaUpdate(POOL_META *meta, const char *key, const char *value)
{
    if (meta == nullptr || meta->fd < 0 || key == nullptr || value == nullptr || !Fits(key) || !Fits(value)) {
        BadParameters(true);
        return -1;
    }
    int at = -1;
    int rc = Scan(meta, [&](Slot &s) {
        if (strcmp(s.key, key) != 0)
            return false;
        at = s.index;
        return true;
    });
    if (rc != 1)
        return rc;
    // The value is the second field of the slot, so the key in front of it is not touched.
    const off_t valueAt = SlotOffset(at) + kField;
    if (lseek(meta->fd, valueAt, SEEK_SET) != valueAt) {
        TARV_LOG(LOG_ERR, "failed to lseek meta (%s,%s)", key, value);
        TLIBC_ERR_SET(TLIB_ERR_IO);
        return -1;
    }
    if (SpaceIntWriteString(meta->fd, value, kField) != 0) {
        TARV_LOG(LOG_ERR, "failed to write meta (%s,%s)", key, value);
        return -1;
    }
    return 1;
}

// Frees the slot by writing the deleted mark over its key; the value field stays as it is and no
// later entry moves. A later add may use the slot again. Gives 1 when deleted, 0 when the key is
// absent.
int PoolMetaDelete(POOL_META *meta, const char *key)
{
    if (meta == nullptr || meta->fd < 0 || key == nullptr) {
        BadParameters(true);
        return -1;
    }
    int at = -1;
    int rc = Scan(meta, [&](Slot &s) {
        if (strcmp(s.key, key) != 0)
            return false;
        at = s.index;
        return true;
    });
    if (rc != 1)
        return rc;
    if (lseek(meta->fd, SlotOffset(at), SEEK_SET) != SlotOffset(at)) {
        TARV_LOG(LOG_ERR, "failed to lseek meta (key: %s)", key);
        TLIBC_ERR_SET(TLIB_ERR_IO);
        return -1;
    }
    if (SpaceIntWriteString(meta->fd, POOL_META_DELETED_KEY, kField) != 0) {
        TARV_LOG(LOG_ERR, "failed to delete meta (%s)", key);
        return -1;
    }
    // The count must drop along with the mark, since Scan would otherwise look for one live entry
    // more than there is and read past the last one.
    --meta->header.count;
    if (WriteHeaderAt0(meta) != 0) {
        ++meta->header.count;
        return -1;
    }
    return 1;
}

int PoolMetaEnum(POOL_META *meta, TLIBSZHASH **hash)
{
    if (meta == nullptr || meta->fd < 0 || hash == nullptr || *hash == nullptr) {
        BadParameters(true);
        return -1;
    }
    bool failed = false;
    int rc = Scan(meta, [&](Slot &s) {
        // Returning true on a failed insert stops the scan. Scan then reports 1, which is no error
        // by itself, so the flag carries the failure out.
        failed = TLIBCSzHashSetValue(hash, s.key, s.value) < 0;
        return failed;
    });
    return rc < 0 || failed ? -1 : 0;
}

// The entries are matched by position, so their order must follow the fields of
// POOL_META_OPERATOR.
const POOL_META_OPERATOR kVersion1 = {
    PoolMetaAdd, PoolMetaGetByKey, PoolMetaGetByValue, PoolMetaUpdate, PoolMetaDelete, PoolMetaEnum,
};

}  // namespace

// On success the caller owns the descriptor in meta and must release it with
// TARVSpacePoolMetaClose. On failure operators is left untouched.
int TARVSpacePoolMetaOpen(const char *vgPath, int flags, POOL_META *meta, POOL_META_OPERATOR *operators)
{
    if (vgPath == nullptr || meta == nullptr || operators == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Set before the first step that can fail, so closing meta after a failed open does nothing.
    meta->fd = -1;
    char path[257];
    int len = snprintf(path, sizeof(path), "%s/" POOL_META_AREA_NAME, vgPath);
    // A cut path would open another device.
    if (len < 0 || static_cast<size_t>(len) >= sizeof(path)) {
        TARV_LOG(LOG_ERR, "Bad parameters");
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Never made here: an area that does not exist is not opened.
    int fd = open(path, (flags & ~O_CREAT) | O_CLOEXEC);
    if (fd < 0) {
        TARV_LOG(LOG_ERR, "Failed to open path: %s, errno=%m", path);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    meta->fd = fd;
    snprintf(meta->szPath, sizeof(meta->szPath), "%s", path);
    // Used once the descriptor is stored in meta: it closes it and resets the field, so that no
    // stale number stays behind for a later close.
    auto fail = [&] {
        close(meta->fd);
        meta->fd = -1;
        return -1;
    };
    if (ReadHeader(fd, &meta->header) != 0) {
        TARV_LOG(LOG_ERR, "failed to ReadHeader of pool meta operators");
        return fail();
    }
    // The magic is checked before the version, because the version field means nothing in an area
    // of another format.
    if (strcmp(meta->header.magic, POOL_META_MAGIC) != 0) {
        TARV_LOG(LOG_ERR, "bad magic number: %s", meta->header.magic);
        TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        return fail();
    }
    if (meta->header.version != POOL_META_VERSION) {
        TARV_LOG(LOG_ERR, "failed to init pool meta operators, version: %u", meta->header.version);
        TLIBC_ERR_SET(TLIB_ERR_NOT_SUPPORTED);
        return fail();
    }
    *operators = kVersion1;
    return 0;
}

/*
 * Maps file system type codes to names and superblock magics to codes, and steps through the mount
 * table for the other modules. The type code is the common key: it indexes the names and is what a
 * magic lookup returns.
 */
#include "fs/fs_internal.h"

namespace tarv::fs {

namespace {

// Indexed by type code, so the order must follow the FS_TYPE constants.
const char *const kNames[FS_TYPE_COUNT] = {"reiserfs", "vfat", "ext3", "ext4", "ntfs",
                                           "cifs",     "hfsplus", "iso9660", "udf"};

const struct {
    uint32_t magic;
    int code;
} kMagics[] = {
    {0x25521814u, FS_TYPE_REISERFS},  // the system's reiserfs
    {0x4D44u, FS_TYPE_VFAT},
    {0xEF53u, FS_TYPE_EXT3},          // every ext generation
    {0x6969u, FS_TYPE_EXT3},          // NFS
    {0x01021994u, FS_TYPE_EXT3},      // tmpfs
    {0x5346544Eu, FS_TYPE_NTFS},
    {0x65735546u, FS_TYPE_NTFS},      // FUSE
    {0xFF534D42u, FS_TYPE_CIFS},
    {0x482Bu, FS_TYPE_HFSPLUS},
    {0x9660u, FS_TYPE_ISO9660},
    {0x15013346u, FS_TYPE_UDF},
};

}  // namespace

int TypeFromMagic(uint32_t magic)
{
    for (const auto &m : kMagics)
        if (m.magic == magic)
            return m.code;
    return FS_TYPE_UNKNOWN;
}

// A code out of range gives null, which must not reach strcmp.
const char *TypeName(int code) { return code >= 0 && code < FS_TYPE_COUNT ? kNames[code] : nullptr; }

const struct mntent *MountTable::Next()
{
    if (fp_ == nullptr)
        return nullptr;
    // The entry and its strings live in the object's own buffers, so the next call overwrites
    // them; a caller that keeps a string must copy it.
    while (getmntent_r(fp_, &ent_, buf_, sizeof(buf_)) != nullptr)
        if (std::strcmp(ent_.mnt_type, "aufs") != 0)
            return &ent_;
    return nullptr;
}

}  // namespace tarv::fs

// The mount table read entry by entry, its escapes decoded ("\040" is a blank): the one
// reader of "/proc/mounts" for the library's modules.
#ifndef TARV_LIB_FS_MOUNT_TABLE_H
#define TARV_LIB_FS_MOUNT_TABLE_H

#include <mntent.h>
#include <stdio.h>

#include "tarv/fs.h"

namespace tarv::fs {

class MountTable {
public:
    MountTable() : fp_(setmntent(FS_MOUNT_TABLE, "re")) {}
    ~MountTable()
    {
        if (fp_ != nullptr)
            endmntent(fp_);
    }
    MountTable(const MountTable &) = delete;
    MountTable &operator=(const MountTable &) = delete;
    bool IsOpen() const { return fp_ != nullptr; }
    // The next entry other than "aufs", or NULL at the end.
    const struct mntent *Next();

private:
    FILE *fp_;
    struct mntent ent_{};
    char buf_[16384];
};

}  // namespace tarv::fs

#endif

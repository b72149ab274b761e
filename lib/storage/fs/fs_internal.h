// Type tables, the super-block test and the mount-table reader behind the file-system
// functions.
#ifndef TARV_LIB_FS_INTERNAL_H
#define TARV_LIB_FS_INTERNAL_H

#include <mntent.h>
#include <stdio.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "fs/mount_table.h"
#include "tarv/fs.h"

// The super-block test: FS_TYPE_HFSPLUS, FS_TYPE_EXT3 or FS_TYPE_EXT4, or -1.
int FSTypeFromSuperBlock(const char *szDevPath);
// A little-endian integer of 1 to 4 bytes (0 for any other count).
uint32_t FSExtLEBytesToInt(const unsigned char *pBytes, int count);

namespace tarv::fs {

// The code of a file-system magic number (statfs f_type), compared as 32 bits.
int TypeFromMagic(uint32_t magic);
// The name of a code 0 to 8, else NULL.
const char *TypeName(int code);

// The options of a read-only mount begin with "ro".
inline bool IsReadOnly(const struct mntent *e) { return std::strncmp(e->mnt_opts, "ro", 2) == 0; }
inline bool IsReadWrite(const struct mntent *e) { return std::strncmp(e->mnt_opts, "rw", 2) == 0; }

// The first line of a progress file in "/tmp", at most max characters, without its
// newline. 0; -1 with errno from the open when the file cannot be opened; -2 when it
// cannot be read or holds no line.
int ReadProgressLine(const std::string &path, size_t max, std::string &line);

}  // namespace tarv::fs

#endif

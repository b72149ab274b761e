// The archive bit of a file the caller already holds open, so that a name swapped after
// the open never leads root to another file.
#ifndef TARV_LIB_BACKUP_ARCHIVE_BIT_H
#define TARV_LIB_BACKUP_ARCHIVE_BIT_H

namespace tarv::backup {

// Clears the archive bit of the open file or folder fd. A file system without archive
// bits refuses it, which is no failure. 0, or -1 (0x0D00) for a negative descriptor.
int CleanArchiveBitFd(int fd);

}  // namespace tarv::backup

#endif

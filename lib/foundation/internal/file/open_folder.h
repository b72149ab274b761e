// Reaching a folder that lies below places other users write, without a link they may
// have swapped in on the way.
#ifndef TARV_LIB_FILE_OPEN_FOLDER_H
#define TARV_LIB_FILE_OPEN_FOLDER_H

#include <string_view>

namespace tarv::file {

// Opens the folder path (absolute: from "/"; relative: from dirFd) one component at a time,
// never through a symbolic link: a component that is a link or no folder fails with ELOOP
// or ENOTDIR, a ".." with EINVAL. Empty and "." components count for nothing. A new
// descriptor (O_RDONLY | O_DIRECTORY | O_CLOEXEC), or -1 with errno set.
int OpenFolderNoFollow(int dirFd, std::string_view path);

}  // namespace tarv::file

#endif

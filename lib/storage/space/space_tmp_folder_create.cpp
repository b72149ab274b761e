#include <sys/stat.h>
#include <syslog.h>

#include <cerrno>

#include "common/fd.h"
#include "common/log.h"
#include "file/file_rewrite.h"
#include "space/space_internal.h"
#include "tarv/space.h"

int TARVSpaceTmpFolderCreate(void)
{
    // The mode is set on the directory itself: the process's file-creation mask stays as it
    // was, so the files made later keep the modes their writers intend. Anything at the name
    // that is not root's own closed directory is moved aside for one.
    tarv::UniqueFd dir(tarv::file::TakeDirectory(SPACE_TMP_DIR, 0755));
    if (!dir) {
        TARV_LOG(LOG_ERR, "Failed to mkdir : /tmp/space , errno=%m");
        return -1;
    }
    return 0;
}

/*
 * Points a service's link at a target, replacing the link already there. The settings row for the
 * id supplies the link path, MakeLinkDir makes sure the folder exists, and only then is the old
 * link dropped and the new one made.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/fd.h"
#include "common/log.h"
#include "tarv/error.h"
#include "tarv/service_link.h"

namespace {

// Root-run code follows these links to copy, move and remove data, so the folder that
// holds them is root's and nobody else may write it.
bool MakeLinkDir()
{
    struct stat st{};
    if (stat(TARV_SERVICE_LINK_DIR, &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    // Whatever is there instead (a file, a dangling link) goes.
    if (unlink(TARV_SERVICE_LINK_DIR) != 0 && errno != ENOENT) {
        TARV_LOG(LOG_ERR, "Failed to remove %s. %m", TARV_SERVICE_LINK_DIR);
    }
    if (mkdir(TARV_SERVICE_LINK_DIR, 0755) != 0) {
        TLIBC_ERR_SET(errno == ENOSPC ? TLIB_ERR_NO_SPACE : TLIB_ERR_MKDIR);
        syslog(LOG_ERR, "%s(%d)Failed to mkdir : %s", __FILE_NAME__, __LINE__, TARV_SERVICE_LINK_DIR);
        return false;
    }
    tarv::UniqueFd dir(open(TARV_SERVICE_LINK_DIR, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // mkdir's mode is cut by the umask, so fchmod sets 0755 outright; working on the descriptor
    // keeps both calls on the folder that was opened.
    if (!dir || fchown(dir.get(), 0, 0) != 0 || fchmod(dir.get(), 0755) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_MKDIR);
        syslog(LOG_ERR, "%s(%d)Failed to mkdir : %s", __FILE_NAME__, __LINE__, TARV_SERVICE_LINK_DIR);
        return false;
    }
    return true;
}

}  // namespace

int TARVServiceLinkSet(int id, const char *szTarget)
{
    if (szTarget == nullptr || szTarget[0] == '\0') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    TARV_SERVICE_SETTING row{};
    if (TARVServiceSettingGet(id, &row) < 0) {
        syslog(LOG_ERR, "%s(%d)[%X] Failed to get service info : id = %d", __FILE_NAME__, __LINE__, TLIBCErrGet(), id);
        return -1;
    }
    if (!MakeLinkDir())
        return -1;
    // symlink fails with EEXIST when the name is taken, so the old link goes first. The target is
    // not checked and may not exist yet.
    unlink(row.szLinkPath);
    if (symlink(szTarget, row.szLinkPath) != 0) {
        syslog(LOG_ERR, "%s(%d)Failed to create link of %s for share=%s", __FILE_NAME__, __LINE__, row.szLinkPath,
               szTarget);
        TLIBC_ERR_SET(TLIB_ERR_FAIL);
        return -1;
    }
    return 0;
}

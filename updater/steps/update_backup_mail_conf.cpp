#define TARV_SOURCE_NAME "updater_lib"

#include <sys/stat.h>
#include <syslog.h>

#include <string>

#include "common/log.h"
#include "tarv/proc.h"
#include "updater/config_steps.h"

namespace {

constexpr char kOldConf[] = "/usr/tarv/etc/packages/PostHub/OldConf";

}  // namespace

// Keeps the mail server's configuration of the old release beside the new one. A file
// OldConf holds already is the old release's own: a repeat must not put the new release's
// file in its place.
int UpdateBackupMailConf(void)
{
    struct File {
        const char *source;
        const char *name;
    };
    static const File kFiles[] = {
        {"/usr/tarv/postdeck/etc/aliases", "aliases"},
        {"/usr/tarv/postdeck/etc/main.cf", "main.cf"},
        {"/usr/tarv/postdeck/etc/master.cf", "master.cf"},
        {"/usr/tarv/postdeck/etc/dovecot.conf", "dovecot.conf"},
    };
    if (TLIBCExec("/bin/mkdir", "-p", kOldConf, nullptr, nullptr) != 0)
        TARV_LOG(LOG_ERR, "backup aliases failed.");
    const std::string target = std::string(kOldConf) + "/";
    for (const File &f : kFiles) {
        struct stat st;
        if (lstat((target + f.name).c_str(), &st) == 0)
            continue;
        if (TLIBCExec("/bin/cp", f.source, target.c_str(), nullptr, nullptr) != 0)
            TARV_LOG(LOG_ERR, "backup %s failed.", f.name);
    }
    return 0;
}

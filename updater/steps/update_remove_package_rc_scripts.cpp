#define TARV_SOURCE_NAME "updater_lib"

#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "updater/config_steps.h"

// Packages start from their own folder now: the start scripts that older releases put in
// "/usr/local/etc/rc.d" for an installed package go. A folder without any script gives -1.
int UpdateRemovePackageRcScripts(void)
{
    glob_t matches{};
    const int rc = glob("/usr/local/etc/rc.d/*.sh", GLOB_ERR, nullptr, &matches);
    int ret = -1;
    if (rc == 0 && matches.gl_pathc > 0) {
        ret = 0;
        for (size_t i = 0; i < matches.gl_pathc; ++i) {
            const char *script = matches.gl_pathv[i];
            const char *slash = strrchr(script, '/');
            const char *name = slash != nullptr ? slash + 1 : script;
            char package[4096];
            const int n = snprintf(package, sizeof(package), "%s/%s", "/var/packages", name);
            if (n < 0 || n >= static_cast<int>(sizeof(package)))
                continue;
            if (n > 3)
                package[n - 3] = '\0';
            struct stat st;
            if (stat(package, &st) == 0)
                (void)unlink(script);
        }
    }
    globfree(&matches);
    return ret;
}

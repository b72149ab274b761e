// Walks one folder of OpenVPN client files and sets the plug-in entry in those whose names match
// one of two patterns. Each file is handled on its own: a path that is too long or a failed write
// is logged and the walk goes on. The step returns 0 even when the folder cannot be opened.
#define TARV_SOURCE_NAME "updater_lib"

#include <dirent.h>
#include <sys/stat.h>
#include <syslog.h>

#include <cstdio>
#include <cstring>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/file.h"
#include "updater/config_steps.h"

namespace {

constexpr char kDir[] = "/usr/tarv/etc/tarvvpnclient/openvpn";
constexpr char kPlugin[] =
    "/lib/openvpn/openvpn-down-root.so /usr/tarv/etc.defaults/tarvvpnclient/scripts/ip-down";
constexpr char kPluginLine[] =
    "plugin /lib/openvpn/openvpn-down-root.so /usr/tarv/etc.defaults/tarvvpnclient/scripts/ip-down";

bool StartsWith(const char *text, const char *prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

bool EndsWith(const char *text, const char *suffix)
{
    const size_t n = strlen(text), m = strlen(suffix);
    // The length test must come first: for a text shorter than the suffix, n - m would wrap
    // around.
    return n >= m && strcmp(text + n - m, suffix) == 0;
}

}  // namespace

// The OpenVPN client's down-root plug-in runs the system's own script.
int UpdateOpenVpnClientPlugin(void)
{
    tarv::DirPtr dir(opendir(kDir));
    if (!dir) {
        TARV_LOG(LOG_ERR, "Fail to open folder (%s) (%m)", kDir);
        return 0;
    }
    while (const struct dirent *e = readdir(dir.get())) {
        // The folder and its slash take 36 characters, so names of up to 63 fit beside the closing
        // zero.
        char path[100];
        // A cut path would name some other file, which the writers would then create.
        if (snprintf(path, sizeof(path), "%s/%s", kDir, e->d_name) >= static_cast<int>(sizeof(path))) {
            TARV_LOG(LOG_ERR, "Path of %s too long, skipped", e->d_name);
            continue;
        }
        struct stat st;
        // lstat does not follow symbolic links, so a link is skipped and its target is never
        // edited.
        if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (StartsWith(e->d_name, "ovpn_") && EndsWith(e->d_name, ".conf")) {
            if (TLIBCFileSetKeyValue(path, "plugin", kPlugin, nullptr) < 0)
                TARV_LOG(LOG_ERR, "Failed to Set key %s to file %s.", "plugin", path);
        } else if (StartsWith(e->d_name, "client_o")) {
            // This call takes the whole line, so the text repeats the word plugin that the key
            // supplies above.
            if (TLIBCFileSetLine(path, "plugin", kPluginLine, 0) < 0)
                TARV_LOG(LOG_ERR, "Failed to Set line to file %s.", path);
        }
    }
    return 0;
}

// Puts a "rocommunity <word> localhost" line into the SNMP daemon's configuration. The word comes
// from the environment or a default and is checked before any file is touched. With the daemon
// enabled the line is added to the existing file; otherwise the file is written anew with that
// line alone.
#define TARV_SOURCE_NAME "updater_lib"

#include <strings.h>
#include <syslog.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/log.h"
#include "file/rewrite.h"
#include "tarv/conf.h"
#include "tarv/file.h"
#include "updater/config_steps.h"
#include "updater/service_conf_paths.h"

namespace {

// The community word, never logged: it is what lets a request in.
const char *CommunityWord()
{
    // secure_getenv gives null in a process running with raised privileges such as setuid, and the
    // default then applies, as it does for an empty value.
    const char *word = secure_getenv(UPDT_SNMP_COMMUNITY_SETTING);
    if (word == nullptr || word[0] == '\0')
        return UPDT_SNMP_COMMUNITY_DEFAULT;
    // A blank or control character would split the word or start another line in the file, so "a
    // b" gives nullptr and the step fails instead of using the default. The cast keeps bytes above
    // 0x7f from counting as negative.
    for (const char *p = word; *p != '\0'; ++p)
        if (static_cast<unsigned char>(*p) <= ' ' || *p == 0x7f)
            return nullptr;
    return word;
}

// A missing or empty value counts as disabled; "YES" and "yes" both enable.
bool DaemonEnabled()
{
    char value[32] = {0};
    return TLIBCFileGetKeyValue(TLIB_INFO_CONF, "runsnmpd", value, sizeof(value), 0) > 0 &&
           strcasecmp(value, "yes") == 0;
}

}  // namespace

// Build 2532 gave the SNMP daemon a read-only community for the system's own requests.
int UpdateSnmpdCommunity(void)
{
    const char *word = CommunityWord();
    if (word == nullptr) {
        TARV_LOG(LOG_ERR, "the setting %s is no single word",
                 UPDT_SNMP_COMMUNITY_SETTING);
        return -1;
    }
    const std::string line = std::string("rocommunity ") + word + " localhost\n";
    // Compared without the newline, so a last line that lacks one still matches. The view points
    // into line, which must stay unchanged while it is used.
    const std::string_view bare(line.data(), line.size() - 1);

    int ret;
    if (DaemonEnabled()) {
        // The user's settings stay, and a file that already holds the line (a second run)
        // is left alone.
        bool present = false;
        tarv::file::Rewrite rewrite;
        rewrite.createMode = 0600;
        rewrite.line = [&](std::string_view l, tarv::file::RewriteOut &out) {
            std::string_view text = l;
            if (!text.empty() && text.back() == '\n')
                text.remove_suffix(1);
            present = present || text == bare;
            return out.Put(l);
        };
        rewrite.end = [&](tarv::file::RewriteOut &out) {
            if (present)
                return tarv::file::RewriteEnd::kDiscard;
            // The leading newline ends a last line that has none, which would otherwise run into
            // the new one; after a complete last line it just leaves an empty line.
            return out.Put("\n") && out.Put(line) ? tarv::file::RewriteEnd::kCommit : tarv::file::RewriteEnd::kFail;
        };
        ret = tarv::file::RewriteFile(UPDT_SNMPD_CONF, rewrite) < 0 ? -1 : 0;
    } else {
        // Mode 0600 keeps the community word from other accounts.
        ret = tarv::file::WriteWholeFile(UPDT_SNMPD_CONF, line, 0600);
    }
    if (ret < 0) {
        const int err = errno;
        TARV_LOG(LOG_ERR, "fail to open [%s]! errno=%d/%m", UPDT_SNMPD_CONF, err);
        return -1;
    }
    return 0;
}

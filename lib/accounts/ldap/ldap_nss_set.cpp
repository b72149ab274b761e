/*
 * Adds or removes one service word on a database's line in the name service switch file. It
 * restores a missing file from the defaults, reads the line, edits it in memory and writes it
 * back. A request that is already met returns 0 without writing the line.
 */
#include <syslog.h>

#include <string>

#include "common/log.h"
#include "proc/tool.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/ldap.h"
#include "tarv/str.h"

int TARVLDAPNsswitchSourceSet(const char *szDatabase, const char *szService, int blOn)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szDatabase) || !TLIBC_CHECK_ARG(NULL != szService))
        return -1;
    return tarv::OrOutOfMemory(-1, [&] {
        if (!TLIBCFileExist(TARV_NSSWITCH_CONF)) {
            TARV_LOG(LOG_ERR, "File %s is not found, trying to copy from %s", TARV_NSSWITCH_CONF,
                     TARV_NSSWITCH_DEFAULTS_CONF);
            tarv::proc::ToolSpec copy;
            // The output redirection needs a shell; the command is built from constants alone,
            // with none of the caller's text.
            copy.argv = {"/bin/sh", "-c",
                         "/bin/cp " TARV_NSSWITCH_DEFAULTS_CONF " " TARV_NSSWITCH_CONF " > /dev/null 2>&1"};
            if (tarv::proc::RunTool(copy).status != 0) {
                TARV_LOG(LOG_ERR, "File %s is not found", TARV_NSSWITCH_DEFAULTS_CONF);
                TLIBC_ERR_SET(TLIB_ERR_NO_SUCH_FILE);
                return -1;
            }
        }
        // The colon keeps "pass" from matching the "passwd:" line.
        const std::string pattern = std::string(szDatabase) + ":";
        char line[1024] = "";
        if (TLIBCFileGetLine(TARV_NSSWITCH_CONF, pattern.c_str(), line, sizeof line, TLIB_FILE_MATCH_PREFIX) < 0) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
            return -1;
        }
        // A substring test: a word inside a longer one counts as present.
        const bool present = line[0] != '\0' && TLIBCFileLineMatch(line, szService, 0) == 1;
        std::string next;
        if (blOn == 1) {
            if (present)
                return 0;
            // "passwd: files" with "ldap" becomes "passwd: files ldap".
            next = std::string(line) + " " + szService;
        } else if (blOn == 0) {
            if (!present)
                return 0;
            // The word goes together with the space before it, so "passwd: files ldap" becomes
            // "passwd: files"; the second try covers a word right after the colon, as in
            // "passwd:ldap".
            const std::string spaced = std::string(" ") + szService;
            if (TLIBCStrDelete(line, spaced.c_str(), nullptr, sizeof line) != 1 &&
                TLIBCStrDelete(line, szService, nullptr, sizeof line) != 1)
                return -1;
            next = line;
        } else {
            // A blOn other than 0 or 1 changes no line and still counts as success.
            return 0;
        }
        // The line read is the line written: the first non-comment line that begins with
        // the database's name, never another database's line that holds it.
        return TLIBCFileSetLine(TARV_NSSWITCH_CONF, pattern.c_str(), next.c_str(), TLIB_FILE_MATCH_PREFIX) < 0 ? -1
                                                                                                               : 0;
    });
}

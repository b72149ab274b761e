#include <syslog.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "file/rewrite.h"
#include "service/service_internal.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/service.h"

namespace {

constexpr char kSecretsTmp[] = "/etc/ppp/pap-secrets.tmp";

bool HasControl(std::string_view text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

// The connect tools may read "pppoe.conf" as shell text, and the secrets line's first
// field ends at a blank or "*": a user name holding any of these would do more than name.
bool UserNameIsPlain(std::string_view user)
{
    return !HasControl(user) && user.find_first_of("$`'\"\\;&|<>() \t*") == std::string_view::npos;
}

// The interface name is read as shell text too: letters, digits, ".", "-" and "_", as
// many as an interface name holds.
bool InterfaceNameIsPlain(std::string_view eth)
{
    if (eth.size() > 15)
        return false;
    for (unsigned char c : eth) {
        if (!isalnum(c) && c != '.' && c != '-' && c != '_')
            return false;
    }
    return true;
}

int WriteSecrets(const std::string &line)
{
    // The fixed temporary name of earlier versions goes: a file left there may have a wider
    // mode. The password goes only into a new file that was never readable by others.
    if (unlink(kSecretsTmp) != 0 && errno != ENOENT) {
        syslog(LOG_ERR, "%s (%d) Failed to open tmp file to write PPPoE setting (%s)", __FILE_NAME__, __LINE__,
               strerror(errno));
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    tarv::file::Rewrite rewrite;
    rewrite.createMode = 0600;
    rewrite.fresh = true;
    rewrite.replaceLink = true;
    rewrite.tempStem = kSecretsTmp;
    rewrite.end = [&line](tarv::file::RewriteOut &out) {
        return out.Put(line) ? tarv::file::RewriteEnd::kCommit : tarv::file::RewriteEnd::kFail;
    };
    tarv::file::RewriteStep failed = tarv::file::RewriteStep::kNone;
    rewrite.failedStep = &failed;
    if (tarv::file::RewriteFile(TLIB_PPPOE_SECRETS_FILE, rewrite) == 1)
        return 0;
    const int err = errno;
    if (failed == tarv::file::RewriteStep::kFlush || failed == tarv::file::RewriteStep::kSync ||
        failed == tarv::file::RewriteStep::kDirectorySync)
        syslog(LOG_ERR, "%s (%d) Failed to fflush PPPoE setting.(%s)", __FILE_NAME__, __LINE__, strerror(err));
    else if (TLIBCErrGet() == TLIB_ERR_OPEN)
        syslog(LOG_ERR, "%s (%d) Failed to open tmp file to write PPPoE setting (%s)", __FILE_NAME__, __LINE__,
               strerror(err));
    else if (TLIBCErrGet() == TLIB_ERR_WRITE)
        syslog(LOG_ERR, "%s (%d) Failed to write PPPoE setting (%s)", __FILE_NAME__, __LINE__, strerror(err));
    return -1;
}

}  // namespace

int TLIBServicePPPoEConfSet(TLIB_PPPOE_CONF conf)
{
    const std::string_view eth = tarv::service::FieldText(conf.szEth);
    const std::string_view user = tarv::service::FieldText(conf.szUser);
    const std::string_view password = tarv::service::FieldText(conf.szPassword);
    // Nothing is written unless all of it can be: a newline would add a secrets line.
    if (!TLIBC_CHECK_ARG(InterfaceNameIsPlain(eth)) || !TLIBC_CHECK_ARG(UserNameIsPlain(user)) ||
        !TLIBC_CHECK_ARG(!HasControl(password)))
        return -1;
    const std::string ethText(eth);
    if (TLIBCFileSetKeyValue(TLIB_PPPOE_CONF_FILE, "ETH", ethText.c_str(), "%s=%s\n") < 0) {
        syslog(LOG_ERR, "%s (%d) Failed to edit %s", __FILE_NAME__, __LINE__, TLIB_PPPOE_CONF_FILE);
        return -1;
    }
    std::string escaped;
    for (char c : user) {
        if (c == '#')
            escaped += '\\';
        escaped += c;
    }
    if (escaped.size() > 511)
        escaped.resize(511);
    if (TLIBCFileSetKeyValue(TLIB_PPPOE_CONF_FILE, "USER", escaped.c_str(), "%s=%s\n") < 0) {
        syslog(LOG_ERR, "%s (%d) Failed to edit %s", __FILE_NAME__, __LINE__, TLIB_PPPOE_CONF_FILE);
        return -1;
    }
    return WriteSecrets(escaped + "\t*\t" + std::string(password) + "\n");
}

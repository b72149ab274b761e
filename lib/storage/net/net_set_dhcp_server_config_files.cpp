/*
 * Writes the files that describe a DHCP server for one interface and tag. The .info file records
 * whether the server is enabled, and the .conf file holds its options and is written only when it
 * is. All texts are checked before the first file is touched, then the directory is made, then the
 * files are replaced one after the other. The result is 1 on success and 0 on any failure.
 */
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "common/log.h"
#include "file/file_rewrite.h"
#include "proc/run.h"
#include "tarv/error.h"
#include "tarv/net.h"

namespace {

// A text of the record that is written into a server option: terminated inside its field
// and free of control characters, since a line break would add options of its own.
template <size_t N>
bool IsOptionText(const char (&field)[N])
{
    // Without a terminator strnlen gives N, and the field cannot be used as a string. An empty
    // text passes, which lets dns2 and domainSearch be optional.
    const size_t n = strnlen(field, N);
    if (n == N)
        return false;
    for (size_t i = 0; i < n; ++i) {
        if (iscntrl(static_cast<unsigned char>(field[i])))
            return false;
    }
    return true;
}

// The interface and the tag also name the files: no "/" in either.
template <size_t N>
bool IsNamePart(const char (&field)[N])
{
    // IsOptionText runs first because strchr and strcmp need the terminator it has found.
    return IsOptionText(field) && field[0] != '\0' && strchr(field, '/') == nullptr && strcmp(field, "..") != 0 &&
           strcmp(field, ".") != 0;
}

// Replaces the file with text through a temporary file beside it.
bool WriteWhole(const char *path, const std::string &text)
{
    tarv::file::Rewrite rewrite;
    rewrite.createMode = 0644;
    // The line callback puts nothing out, so no old line is carried over; the whole new text comes
    // from the end callback.
    rewrite.line = [](std::string_view, tarv::file::RewriteOut &) { return true; };
    rewrite.end = [&](tarv::file::RewriteOut &out) {
        return out.Put(text) ? tarv::file::RewriteEnd::kCommit : tarv::file::RewriteEnd::kFail;
    };
    // Only a result of 1 counts as written.
    return tarv::file::RewriteFile(path, rewrite) == 1;
}

// Gives one option without its line break, so that the caller can append further values. Tag
// "lan", name "option:router" and value "R" give "dhcp-option=tag:lan,option:router,R".
std::string Option(const char *tag, const char *name, const char *value)
{
    return std::string("dhcp-option=tag:") + tag + "," + name + "," + value;
}

}  // namespace

int TLIBNetSetDHCPServerConfigFiles(const TARV_DHCP_SERVER_CONF *conf, int blEnable)
{
    if (conf == nullptr || !IsNamePart(conf->ifName) || !IsNamePart(conf->tag) || !IsOptionText(conf->rangeStart) ||
        !IsOptionText(conf->rangeEnd) || !IsOptionText(conf->netmask) || !IsOptionText(conf->router) ||
        !IsOptionText(conf->dns1) || !IsOptionText(conf->dns2) || !IsOptionText(conf->domainSearch)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        TARV_LOG(LOG_ERR, "Bad parameters.");
        return 0;
    }
    // Building the strings can run out of memory; the first argument is the result for that case,
    // 0 like the other failures.
    return tarv::OrOutOfMemory(0, [&] {
        tarv::proc::RunSpec mkdir;
        mkdir.argv = {"/bin/mkdir", "-p", TARV_DHCPD_DIR};
        mkdir.timeoutMs = 60 * 1000;
        // With -p mkdir also succeeds when the directory exists, so a failure here means that the
        // files could not be written either.
        if (!tarv::proc::Run(mkdir).Succeeded()) {
            TARV_LOG(LOG_ERR, "Failed to mkdir [%s]", TARV_DHCPD_DIR);
            return 0;
        }
        // Interface "eth0" and tag "lan" give the name "dhcpd-eth0-lan", to which the two suffixes
        // are added.
        const std::string base = std::string(TARV_DHCPD_DIR "/dhcpd-") + conf->ifName + "-" + conf->tag;
        const std::string info = base + ".info";
        if (!WriteWhole(info.c_str(), std::string("enable=\"") + (blEnable ? "yes" : "no") + "\"\n")) {
            TARV_LOG(LOG_ERR, "Failed to open file [%s].", info.c_str());
            return 0;
        }
        if (!blEnable)
            return 1;  // the server's configuration stays as it was

        std::string text = std::string("interface=") + conf->ifName + "\n";
        // The range sets the tag that the options below ask for, so both must use the same
        // conf->tag.
        text += std::string("dhcp-range=set:") + conf->tag + "," + conf->rangeStart + "," + conf->rangeEnd + "," +
                conf->netmask + "," + std::to_string(conf->leaseTime) + "\n";
        text += Option(conf->tag, "option:router", conf->router) + "\n";
        if (conf->domainSearch[0] != '\0')
            text += Option(conf->tag, "option:domain-search", conf->domainSearch) + "\n";
        // The line stays open here because a second DNS server goes on the same line after a
        // comma; the break follows in either case.
        text += Option(conf->tag, "option:dns-server", conf->dns1);
        if (conf->dns2[0] != '\0')
            text += std::string(",") + conf->dns2;
        text += "\n";
        const std::string confPath = base + ".conf";
        if (!WriteWhole(confPath.c_str(), text)) {
            TARV_LOG(LOG_ERR, "Failed to open file [%s].", confPath.c_str());
            TARV_LOG(LOG_ERR, "Failed to set config file of dhcp server [%s].", conf->ifName);
            return 0;
        }
        return 1;
    });
}

/*
 * Parses a virtual host configuration file line by line into a linked list of host records and
 * returns their count. An opening line starts a record, ServerName and DocumentRoot fill it, and
 * the closing line moves it to the list if both texts are there. Three flags carry the position
 * from line to line and catch nested openings and repeated closings. The caller receives the list
 * only on success; on an error *pList stays untouched and the owners release what was built.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/guard.h"
#include "common/log.h"
#include "common/text.h"
#include "file/file_rewrite.h"
#include "service/service_internal.h"
#include "tarv/error.h"
#include "tarv/str.h"

namespace {

bool StartsWith(const char *text, const char *prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// Replaces a host's heap text; false when memory is short.
bool SetText(char *&field, const char *text, size_t length)
{
    // Copying before freeing keeps the old text when strndup fails. A directive repeated within a
    // block replaces the earlier value.
    char *copy = strndup(text, length);
    if (copy == nullptr)
        return false;
    free(field);
    field = copy;
    return true;
}

}  // namespace

int VHostInfoFileParse(const char *path, int kind, TARV_VHOST_INFO **pList)
{
    if (path == nullptr || pList == nullptr || kind < 0 || kind > 1) {
        TARV_LOG(LOG_ERR, "Bad parameters!!");
        return -1;
    }
    // The "e" flag keeps the descriptor from being passed on to programs started through exec.
    tarv::FilePtr fp(fopen(path, "re"));
    if (!fp) {
        TARV_LOG(LOG_ERR, "Fail to open [%s] file. errno=%d/%m", path, errno);
        return -1;
    }
    // list holds the finished hosts and host the one being filled. host is null outside a block
    // and in a skipped one.
    tarv::VHostInfoListOwner list;
    tarv::VHostInfoOwner host;
    int count = 0;
    bool inBlock = false;
    bool closed = false;
    bool skip = false;
    auto wrongFormat = [&] {
        TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        TARV_LOG(LOG_ERR, "VHost wrong format!" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    };
    auto outsideBlock = [&] {
        TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        TARV_LOG(LOG_ERR, "VHost wrong format: section not start with \"<VirtualHost\"");
        return -1;
    };

    tarv::file::LineReader reader(fp.get());
    std::string buf;
    while (reader.Next(buf)) {
        // The trim gets a raw pointer and cannot change buf.size(), so from here on the text is
        // read as a C string.
        if (TLIBCStrTrimSpace(buf.data(), nullptr) < 0) {
            TARV_LOG(LOG_ERR, "TLIBCStrTrimSpace() failed! szBuf[%s], errno=[0x%04X]", buf.c_str(), TLIBCErrGet());
            return -1;
        }
        char *line = buf.data();
        if (*line == '\0' || *line == '#' || StartsWith(line, "Listen") || StartsWith(line, "NameVirtualHost"))
            continue;
        if (StartsWith(line, "<VirtualHost")) {
            if (inBlock)
                return wrongFormat();
            TARV_VHOST_INFO *fresh = VHostInfoAlloc();
            if (fresh == nullptr) {
                TARV_LOG(LOG_ERR, "Failed to malloc.");
                return -1;
            }
            fresh->kind = kind;
            // "<VirtualHost *:8080>": the digits after the last ":", the final ">" dropped.
            // A line without ":" has no port: 0.
            line[strlen(line) - 1] = '\0';
            if (const char *colon = strrchr(line, ':'))
                fresh->port = tarv::service::LeadingNumber(colon + 1);
            host.reset(fresh);
            inBlock = true;
            closed = false;
            skip = false;
            continue;
        }
        // The closing line of a skipped block still has to get through, as it is what clears skip
        // and inBlock.
        const bool closing = strcmp(line, "</VirtualHost>") == 0;
        if (skip && !closing)
            continue;
        if (StartsWith(line, "ServerName")) {
            char *value = nullptr;
            // value points into buf, nothing is allocated. A line without a value is logged and
            // passed over; if no other ServerName line follows, the closing line drops the host.
            if (VHostLineValueGet(line, &value) < 0) {
                TARV_LOG(LOG_ERR, "Failed to parse value in the virtual host file [%s], szBuf=[%s]", path, line);
                continue;
            }
            if (host == nullptr)
                return outsideBlock();
            // A name that starts with "*" discards the whole block: the record goes at once and
            // the lines up to the closing one are ignored.
            if (*value == '*') {
                host.reset();
                skip = true;
                continue;
            }
            const char *colon = strrchr(value, ':');
            const size_t length = colon != nullptr ? static_cast<size_t>(colon - value) : strlen(value);
            if (!SetText(host->serverName, value, length)) {
                TARV_LOG(LOG_ERR, "Failed to malloc.");
                return -1;
            }
        } else if (StartsWith(line, "DocumentRoot")) {
            if (host == nullptr)
                return outsideBlock();
            const std::string_view root = tarv::TrimSpaceView(line + strlen("DocumentRoot"));
            const size_t slash = root.rfind('/');
            if (slash == std::string_view::npos) {
                TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
                TARV_LOG(LOG_ERR, "The format of virtual host configure file[%s] is wrong!! szBuf=%s", path, line);
                return -1;
            }
            // "/var/services/web/blog" stores "blog". A path ending in "/" stores an empty text,
            // which makes the closing line drop the host.
            const std::string_view last = root.substr(slash + 1);
            if (!SetText(host->documentRoot, last.data(), last.size())) {
                TARV_LOG(LOG_ERR, "Failed to malloc.");
                return -1;
            }
        } else if (closing) {
            // closed stays set until the next opening line, so two closings in a row are a format
            // error.
            if (closed)
                return wrongFormat();
            const TARV_VHOST_INFO *done = host.get();
            // A block that lacks either text is dropped without an error and not counted, so count
            // matches the length of list.
            if (!skip && done != nullptr && done->serverName != nullptr && *done->serverName != '\0' &&
                done->documentRoot != nullptr && *done->documentRoot != '\0') {
                // release gives the record up before the call. VHostInfoListAppend refuses only
                // null arguments, and host was just tested, so the record passes to the list.
                VHostInfoListAppend(tarv::Addr(list), host.release());
                ++count;
            }
            host.reset();
            inBlock = false;
            skip = false;
            closed = true;
        }
    }
    // A block still open at the end is dropped with the host guard.
    *pList = list.release();
    return count;
}

#include <syslog.h>

#include <cstdio>
#include <string>

#include "common/log.h"
#include "file/rewrite.h"
#include "updater/config_update.h"
#include "updater/updater.h"

int UPDTCksumLineReplace(const char *src, const char *dst, const char *pattern)
{
    if (src == nullptr || dst == nullptr || pattern == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameter");
        return -1;
    }
    std::string found;
    {
        FILE *in = fopen(src, "re");
        if (in == nullptr) {
            TARV_LOG(LOG_ERR, "Failed to open %s [%m]", src);
            return -1;
        }
        tarv::file::LineReader reader(in);
        std::string line;
        while (reader.Next(line))
            if (line.find(pattern) != std::string::npos) {
                found = line;
                break;
            }
        fclose(in);
    }
    if (found.empty()) {
        TARV_LOG(LOG_ERR, "Pattern [%s] doesn't present in [%s]", pattern, src);
        return -1;
    }

    // The target's lines naming the pattern give way to the source's first one, at the end.
    // Either manifest may lack its final newline: the found line starts a line of its own
    // and ends with one, so that no line runs into another.
    if (found.back() != '\n')
        found += '\n';
    tarv::file::Rewrite rewrite;  // a missing target is a failure, not a new manifest
    rewrite.line = [pattern](std::string_view line, tarv::file::RewriteOut &out) {
        return line.find(pattern) != std::string_view::npos || out.Put(line);
    };
    rewrite.end = [&found](tarv::file::RewriteOut &out) {
        return out.EndLine() && out.Put(found) ? tarv::file::RewriteEnd::kCommit : tarv::file::RewriteEnd::kFail;
    };
    // A manifest cut short by a read error or a full disk never replaces the good one.
    rewrite.readErrorCode = TLIB_ERR_READ;
    if (tarv::file::RewriteFile(dst, rewrite) < 0) {
        TARV_LOG(LOG_ERR, "Failed to open %s [%m]", dst);
        return -1;
    }
    return 0;
}

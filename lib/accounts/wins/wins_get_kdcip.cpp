/*
 * Joins the non-empty lines of the private "kdc_ip" file with commas into the caller's buffer. It
 * returns 1 when at least one line was stored and -1 otherwise.
 */
#include <sys/stat.h>
#include <syslog.h>

#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "file/file_rewrite.h"
#include "file/rewrite.h"
#include "tarv/wins.h"

int TARVWinIGetKDCIP(char *szBuf, int cbBuf)
{
    constexpr const char *kPath = TARV_WIN_PRIVATE_DIR "kdc_ip";
    if (szBuf == nullptr || cbBuf <= 0)
        return -1;
    return tarv::OrOutOfMemory(-1, [&] {
        struct stat st;
        int err = 0;
        bool statFailed = false;
        tarv::file::FilePtr fp = tarv::file::OpenText(kPath, &st, &err, &statFailed);
        if (!fp) {
            syslog(LOG_ERR, "%s(%d) open %s failed", "TARVWinIGetKDCIP", __LINE__, kPath);
            return -1;
        }
        memset(szBuf, 0, static_cast<size_t>(cbBuf));
        std::string joined, line;
        int count = 0;
        tarv::file::LineReader reader(fp.get());
        while (reader.Next(line)) {
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.pop_back();
            if (line.empty())
                continue;
            const std::string next = count == 0 ? line : joined + "," + line;
            // A line that does not fit ends the loop, so no entry is stored in part. With cbBuf
            // 16, two lines of 8 characters would need 17, more than 15, so only the first is
            // kept.
            if (next.size() > static_cast<size_t>(cbBuf - 1))
                break;
            joined = next;
            ++count;
        }
        // No terminator is copied: the buffer was zeroed and joined holds at most cbBuf - 1 bytes.
        memcpy(szBuf, joined.data(), joined.size());
        return count > 0 ? 1 : -1;
    });
}

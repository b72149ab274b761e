/*
 * Extracts the workgroup name from the first line of the private "workgroup" file, as the text
 * after the first blank. ErrWINISmbConfModify1 relies on it for an ADS join whose request carries
 * no NetBIOS name. A file that cannot be opened, has no line, or has no name after a blank gives
 * -1.
 */
#include <syslog.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "common/guard.h"
#include "common/log.h"
#include "file/file_rewrite.h"
#include "file/rewrite.h"
#include "tarv/error.h"
#include "tarv/wins.h"

int WINIReadADSWorkgroup(char *szBuf, int cbBuf)
{
    if (szBuf == nullptr || cbBuf <= 0)
        return -1;
    return tarv::OrOutOfMemory(-1, [&] {
        struct stat st;
        int err = 0;
        bool statFailed = false;
        tarv::file::FilePtr fp = tarv::file::OpenText(TARV_WIN_PRIVATE_DIR "workgroup", &st, &err, &statFailed);
        if (!fp) {
            syslog(LOG_ERR, "can't open workgroup file (2)\n");
            TLIBC_ERR_SET(TLIB_ERR_SYSTEM);
            return -1;
        }
        // Cleared only once the file is open: a failed open leaves szBuf untouched, while the
        // later failures leave it an empty string.
        memset(szBuf, 0, static_cast<size_t>(cbBuf));
        tarv::file::LineReader reader(fp.get());
        std::string line;
        if (!reader.Next(line)) {
            syslog(LOG_ERR, "%s(%d) can't get workgroup information\n", "WINIReadADSWorkgroup", __LINE__);
            return -1;
        }
        if (line.size() > 1023)
            line.resize(1023);
        // Only the line end goes: a last line without one keeps its last character.
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        // Tested after the "\n" is gone, so a line ending in "\r\n" loses both characters.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Only the first blank divides: "Workgroup: MY CORP" gives "MY CORP".
        const auto blank = line.find(' ');
        if (blank == std::string::npos) {
            syslog(LOG_ERR, "%s(%d) get workgroup fail\n", "WINIReadADSWorkgroup", __LINE__);
            return -1;
        }
        const std::string_view name = std::string_view(line).substr(blank + 1);
        if (name.empty()) {
            syslog(LOG_ERR, "can't get workgroup name from file (1)\n");
            TLIBC_ERR_SET(TLIB_ERR_SYSTEM);
            return -1;
        }
        // One byte stays free for the NUL, which the memset above has already put there. With
        // cbBuf 64, a longer name is cut to 63 characters and the call still returns 0.
        const size_t n = std::min(name.size(), static_cast<size_t>(cbBuf - 1));
        memcpy(szBuf, name.data(), n);
        return 0;
    });
}

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/guard.h"
#include "crontab/crontab_internal.h"
#include "file/file_rewrite.h"
#include "file/rewrite.h"
#include "file/stamp.h"
#include "tarv/error.h"
#include "tarv/file.h"

namespace tarv::crontab {

namespace {

// The crontab's lines (each with its newline when it has one) as last read, and the
// file's identity and stamps at that read.
struct Kept {
    bool valid = false;
    // While the stamps do not tell (the last change was in the tick of the read), the text is
    // read again and compared before it is used.
    tarv::file::FileStamp stamp;
    std::vector<std::string> lines;
};

Kept &TheKept()
{
    static Kept kept;
    return kept;
}

// The whole crontab as the line reader sees it; false with the error record set as the
// line search sets it (0x0900 open, 0x2700 status, 0x0A00 read).
bool ReadLines(std::vector<std::string> &lines, struct stat &st)
{
    int openErr = 0;
    bool statFailed = false;
    tarv::file::FilePtr fp = tarv::file::OpenText(kCrontab, &st, &openErr, &statFailed);
    if (!fp) {
        TLIBC_ERR_SET(statFailed ? TLIB_ERR_STAT : TLIB_ERR_OPEN);
        return false;
    }
    tarv::file::LineReader reader(fp.get());
    std::string line;
    while (reader.Next(line))
        lines.push_back(line);
    if (reader.Failed()) {
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return false;
    }
    return true;
}

// The kept lines, read again when the file changed since; NULL on failure.
const std::vector<std::string> *Lines()
{
    Kept &k = TheKept();
    struct stat st;
    if (k.valid && stat(kCrontab, &st) == 0 && k.stamp.Unchanged(st))
        return &k.lines;
    const timespec readAt = tarv::file::FileStamp::Now();
    std::vector<std::string> fresh;
    if (!ReadLines(fresh, st)) {
        CrontabDrop();
        return nullptr;
    }
    if (!(k.valid && k.lines == fresh))
        k.lines = std::move(fresh);
    k.valid = true;
    k.stamp.Take(st, readAt);
    return &k.lines;
}

}  // namespace

int CrontabGetLine(const char *pattern, char *buf, int cbBuf)
{
    if (pattern == nullptr || buf == nullptr || cbBuf <= 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const std::vector<std::string> *lines = Lines();
    if (lines == nullptr)
        return -1;
    for (const std::string &line : *lines) {
        if (!TLIBCFileLineMatch(line.c_str(), pattern, 0))
            continue;
        size_t len = strlen(line.c_str());
        if (len > 0 && line[len - 1] == '\n')
            --len;
        memset(buf, 0, static_cast<size_t>(cbBuf));
        if (len + 1 > static_cast<size_t>(cbBuf)) {
            TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
            return -1;
        }
        memcpy(buf, line.data(), len);
        return static_cast<int>(len) + 1;
    }
    TLIBC_ERR_SET(TLIB_ERR_NOT_FOUND);
    return 0;
}

void CrontabDrop()
{
    Kept &k = TheKept();
    k.valid = false;
    k.lines.clear();
    k.lines.shrink_to_fit();
}

}  // namespace tarv::crontab

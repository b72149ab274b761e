#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/guard.h"
#include "common/log.h"
#include "updater/config_steps.h"

namespace {

constexpr char kTextDir[] = "/var/log/tarvlog";
constexpr long kRecordArea = 16;

constexpr const char *kLogs[] = {"tarvsys", "tarvconn", "tarvbackup", "tarvcopy", "tarvnetbkp", "tarvcwt"};

// Reads n bytes at off; false at the end of the file. A read error sets failed, so that a
// file that was not read through is kept.
bool ReadAt(FILE *in, long off, void *buf, size_t n, bool &failed)
{
    if (fseek(in, off, SEEK_SET) != 0) {
        failed = true;
        return false;
    }
    if (fread(buf, 1, n, in) == n)
        return true;
    if (ferror(in))
        failed = true;
    return false;
}

bool ReadLe32(FILE *in, long off, int32_t &value, bool &failed)
{
    unsigned char b[4];
    if (!ReadAt(in, off, b, sizeof b, failed))
        return false;
    value = static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
    return true;
}

enum class Step { kConverted, kZero, kOne, kShort };

// Converts the record at off; its length comes back in len.
Step ConvertAt(FILE *in, FILE *out, long off, std::vector<unsigned char> &body, unsigned &len, bool &failed)
{
    unsigned char b[2];
    if (!ReadAt(in, off, b, sizeof b, failed))
        return Step::kShort;
    len = b[0] | b[1] << 8;
    if (len == 0)
        return Step::kZero;
    if (len == 1)
        return Step::kOne;
    if (body.size() < len - 2)
        body.resize(len - 2);
    if (len > 2 && !ReadAt(in, off + 2, body.data(), len - 2, failed))
        return Step::kShort;
    UpdateLogRecordConvert(out, body.data(), len - 2);
    return Step::kConverted;
}

// The ring walk over one old file. False when the file could not be read through.
bool Walk(FILE *in, FILE *out, const char *path)
{
    bool failed = false;
    int32_t start = 0, end = 0;
    if (!ReadLe32(in, 8, start, failed) || !ReadLe32(in, 12, end, failed))
        return !failed;

    struct stat st{};
    if (fstat(fileno(in), &st) != 0)
        return false;
    // A start inside the header or past the data comes from a damaged file: no record can
    // be found. An end that lies there (a cut file) only bounds the walk, which stops at a
    // zero length or a short read and so keeps the records that can be read.
    if (start < kRecordArea || start > st.st_size) {
        TARV_LOG(LOG_ERR, "%s has invalid record offsets [%d, %d]", path,
                 static_cast<int>(start), static_cast<int>(end));
        return true;
    }

    std::vector<unsigned char> body;
    unsigned len = 0;
    if (end < start) {
        for (long off = start;; off += len) {
            const Step s = ConvertAt(in, out, off, body, len, failed);
            if (s == Step::kOne)
                return !failed;
            if (s != Step::kConverted)
                break;
        }
        if (failed)
            return false;
        for (long off = kRecordArea; off < end; off += len) {
            if (ConvertAt(in, out, off, body, len, failed) != Step::kConverted)
                break;
        }
        return !failed;
    }
    for (long off = start; off < end; off += len) {
        if (ConvertAt(in, out, off, body, len, failed) != Step::kConverted)
            break;
    }
    return !failed;
}

// True when the old file may go: its text log took every line.
bool ConvertOne(const char *name)
{
    char oldPath[64], textPath[64];
    snprintf(oldPath, sizeof oldPath, "/var/log/%s.log", name);
    snprintf(textPath, sizeof textPath, "%s/%s.log", kTextDir, name);

    TARV_LOG(LOG_INFO, "Log Convert %s to %s", oldPath, textPath);
    // Appended, never truncated: lines already there (from the new release, or from an
    // earlier run that was cut short) stay.
    tarv::FilePtr out(fopen(textPath, "ae"));
    if (!out) {
        TARV_LOG(LOG_ERR, "output log file open failed [%d]", errno);
        return false;
    }
    tarv::FilePtr in(fopen(oldPath, "rbe"));
    if (!in) {
        TARV_LOG(LOG_ERR, "input log file open failed [%d]", errno);
        return false;
    }
    if (!Walk(in.get(), out.get(), oldPath)) {
        TARV_LOG(LOG_ERR, "%s could not be read [%d]", oldPath, errno);
        return false;
    }
    // The old file goes next: its lines must be on disk first.
    if (fflush(out.get()) != 0 || ferror(out.get()) || fsync(fileno(out.get())) != 0) {
        TARV_LOG(LOG_ERR, "%s could not be written [%d]", textPath, errno);
        return false;
    }
    return true;
}

}  // namespace

int UpdateLogConvert(void)
{
    struct stat st{};
    if (mkdir(kTextDir, 0700) != 0 && (errno != EEXIST || stat(kTextDir, &st) != 0 || !S_ISDIR(st.st_mode))) {
        TARV_LOG(LOG_ERR, "Failed to create %s [%d]", kTextDir, errno);
        return -1;
    }
    for (const char *name : kLogs) {
        char oldPath[64];
        snprintf(oldPath, sizeof oldPath, "/var/log/%s.log", name);
        if (lstat(oldPath, &st) != 0 && errno == ENOENT)
            continue;
        // A log that could not be converted keeps its old file for a later run.
        if (ConvertOne(name) && unlink(oldPath) != 0 && errno != ENOENT)
            TARV_LOG(LOG_ERR, "Failed to remove %s [%d]", oldPath, errno);
    }
    return 0;
}

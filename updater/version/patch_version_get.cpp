/*
 * Reads a patch's VERSION file into a record and refuses it unless the unique string, version
 * numbers and sizes are usable. The file itself is checked first, then the keys are read as text,
 * converted into a local record and tested. The caller's record is filled only after the last
 * test. Failures after the argument check return -1 and set the caller's code, with a separate
 * code for the unique key.
 */
#include <sys/stat.h>
#include <syslog.h>

#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "tarv/file.h"
#include "updater/updater.h"
#include "version/decimal.h"

namespace {

constexpr int kPathSize = 512;
constexpr int kSizeValue = 128;

// A result below 1, so also 0, counts as no value.
bool ReadKey(const char *path, const char *key, char *buf, int size)
{
    return TLIBCFileGetKeyValue(path, key, buf, size, 0) >= 1;
}

// A readable regular file with content; the file type and the owner-read bit decide.
bool IsUsableFile(const char *path)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return false;
    // One masked compare tests both type and bit: mode 0100644 keeps 0100400 and passes, a
    // directory's 040755 keeps 040400 and fails.
    return (st.st_mode & (S_IFMT | S_IRUSR)) == (S_IFREG | S_IRUSR) && st.st_size != 0;
}

}  // namespace

int UPDTPatchVersionGet(const char *dir, UPDT_PATCH_VERSION *rec, int *outCode)
{
    // outCode may be the null one, so this path leaves it unset.
    if (dir == nullptr || rec == nullptr || outCode == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        return -1;
    }

    char path[kPathSize];
    int n = snprintf(path, sizeof(path), "%s/%s", dir, "VERSION");
    if (n < 0 || n >= kPathSize) {
        // A cut path would name another file.
        TARV_LOG(LOG_ERR, "path too long: %s/VERSION", dir);
        *outCode = UPDT_ERR_PATCH_VERSION;
        return -1;
    }
    if (!IsUsableFile(path)) {
        TARV_LOG(LOG_ERR, "the file [%s]", path);
        *outCode = UPDT_ERR_PATCH_VERSION;
        return -1;
    }

    char unique[UPDT_UNIQUE_SIZE] = {0};
    if (!ReadKey(path, "unique", unique, sizeof(unique))) {
        *outCode = UPDT_ERR_PATCH_UNIQUE;
        return -1;
    }

    char major[5] = {0}, minor[5] = {0}, phase[17] = {0}, build[9] = {0};
    char extract[kSizeValue] = {0}, package[kSizeValue] = {0}, indexdb[kSizeValue] = {0};
    // Keys are read in table order, and the first failure ends the loop with that row's message.
    struct Key {
        const char *key;
        char *buf;
        int size;
        const char *missing;
    } const keys[] = {
        {"majorversion", major, sizeof(major), "Fail to read new major version"},
        {"minorversion", minor, sizeof(minor), "Fail to read new minor version"},
        {"buildphase", phase, sizeof(phase), "Fail to read new build phase"},
        {"buildnumber", build, sizeof(build), "Fail to read new build number"},
        {"extractsize", extract, sizeof(extract), "Fail to get patch size"},
        {"packageextractsize", package, sizeof(package), "Fail to get package size"},
        {"indexdbextractsize", indexdb, sizeof(indexdb), "Fail to get indexdb size"},
    };
    for (const Key &k : keys) {
        if (!ReadKey(path, k.key, k.buf, k.size)) {
            TARV_LOG(LOG_ERR, "%s", k.missing);
            *outCode = UPDT_ERR_PATCH_VERSION;
            return -1;
        }
    }

    UPDT_PATCH_VERSION read;
    memset(&read, 0, sizeof(read));
    memcpy(read.unique, unique, sizeof(read.unique));
    read.major = updt::DecimalToInt32(major);
    read.minor = updt::DecimalToInt32(minor);
    read.buildPhase = updt::DecimalToInt32(phase);
    read.buildNumber = updt::DecimalToInt32(build);
    // Major 7 and minor 2 give 702; the remainder keeps the minor part below 100, so minor 110
    // gives 710.
    read.versionNumber = read.major * 100 + read.minor % 100;
    read.extractSize = updt::DecimalToInt64(extract);
    read.packageExtractSize = updt::DecimalToInt64(package);
    read.indexdbExtractSize = updt::DecimalToInt64(indexdb);

    // Text without a number has become 0, so a non-numeric build stops here; major 0 with minor 99
    // gives 99 and stops too.
    if (read.buildNumber == 0 || read.versionNumber <= 99) {
        TARV_LOG(LOG_ERR, "bad buildnumber or version of patch in [%s]: %s, %s, %s",
                 path, build, major, minor);
        *outCode = UPDT_ERR_PATCH_VERSION;
        return -1;
    }
    // The space checks add and multiply these sizes: only true, non-negative numbers of
    // KB may reach them.
    const struct {
        const char *key;
        const char *text;
    } sizes[] = {{"extractsize", extract}, {"packageextractsize", package}, {"indexdbextractsize", indexdb}};
    for (const auto &size : sizes) {
        // The text is tested again because "abc" has already become 0, which looks like a true
        // size; "12KB" still passes as 12.
        if (!updt::DecimalIsInt64(size.text) || updt::DecimalToInt64(size.text) < 0) {
            TARV_LOG(LOG_ERR, "bad %s of patch in [%s]: %s", size.key, path, size.text);
            *outCode = UPDT_ERR_PATCH_VERSION;
            return -1;
        }
    }

    *rec = read;
    return 0;
}

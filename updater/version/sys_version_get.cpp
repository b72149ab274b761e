/*
 * Reads the version of the system under a root directory from two files: the unique string from
 * tarvinfo.conf, the version numbers from VERSION. Both paths are formed before either file is
 * read, and the unique string comes first, so its error wins when both reads would fail. The
 * numbers are then converted and held to the same lower limits as a patch's.
 */
#include <syslog.h>

#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "tarv/file.h"
#include "updater/updater.h"
#include "version/decimal.h"

namespace {

constexpr int kPathSize = 128;

// Forms "<root>/<file>"; a path that does not fit would name another file.
bool JoinPath(char (&out)[kPathSize], const char *root, const char *file)
{
    // The callers' file names bring their own slash, so "/mnt" gives "/mnt//etc.defaults/VERSION",
    // which names the same file.
    int n = snprintf(out, sizeof(out), "%s/%s", root, file);
    // n leaves out the terminator, so a length of 128 is already cut.
    if (n < 0 || n >= kPathSize) {
        TARV_LOG(LOG_ERR, "path too long: %s/%s", root, file);
        return false;
    }
    return true;
}

bool ReadKey(const char *path, const char *key, char *buf, int size)
{
    return TLIBCFileGetKeyValue(path, key, buf, size, 0) >= 1;
}

}  // namespace

int UPDTSysVersionGet(const char *root, UPDT_SYS_VERSION *rec, int *outCode)
{
    if (root == nullptr || rec == nullptr || outCode == nullptr) {
        TARV_LOG(LOG_ERR, "bad parameters");
        return -1;
    }

    char infoPath[kPathSize], versionPath[kPathSize];
    if (!JoinPath(infoPath, root, "/etc.defaults/tarvinfo.conf") ||
        !JoinPath(versionPath, root, "/etc.defaults/VERSION")) {
        *outCode = UPDT_ERR_SYS_VERSION;
        return -1;
    }

    char unique[UPDT_UNIQUE_SIZE] = {0};
    if (!ReadKey(infoPath, "unique", unique, sizeof(unique))) {
        TARV_LOG(LOG_ERR, "fail to read company in %s", infoPath);
        *outCode = UPDT_ERR_SYS_UNIQUE;
        return -1;
    }

    char major[5] = {0}, minor[5] = {0}, phase[17] = {0}, build[9] = {0};
    // Serves as both failure flag and syslog format: each text must take a string, an int and a
    // string, in that order.
    const char *missing = nullptr;
    if (!ReadKey(versionPath, "majorversion", major, sizeof(major)))
        missing = "%s:%d fail to read major version in %s";
    else if (!ReadKey(versionPath, "minorversion", minor, sizeof(minor)))
        missing = "%s:%d fail to read minor version in %s";
    else if (!ReadKey(versionPath, "buildphase", phase, sizeof(phase)))
        missing = "%s:%d fail to read buildphase in %s";
    else if (!ReadKey(versionPath, "buildnumber", build, sizeof(build)))
        missing = "%s:%d fail to read buildnumber in %s";
    if (missing != nullptr) {
        syslog(LOG_ERR, missing, __FILE_NAME__, __LINE__, versionPath);
        *outCode = UPDT_ERR_SYS_VERSION;
        return -1;
    }

    rec->major = updt::DecimalToInt32(major);
    rec->minor = updt::DecimalToInt32(minor);
    rec->buildPhase = updt::DecimalToInt32(phase);
    rec->buildNumber = updt::DecimalToInt32(build);
    // Major 6 and minor 2 give 602, the scale on which UPDTVersionCheck tests for 400.
    rec->versionNumber = rec->major * 100 + rec->minor % 100;
    memcpy(rec->unique, unique, sizeof(rec->unique));

    // The record is already filled here, so it keeps the rejected values when this returns -1.
    if (rec->buildNumber == 0 || rec->versionNumber <= 99) {
        TARV_LOG(LOG_ERR, "bad buildnumber or version of system in [%s]: %s, %s, %s",
                 root, build, major, minor);
        *outCode = UPDT_ERR_SYS_VERSION;
        return -1;
    }
    return 0;
}

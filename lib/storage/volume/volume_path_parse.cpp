/*
 * Recognises volume paths in two ways. TARVVolumePathParse matches a path against the known forms
 * and rebuilds its root directory from the parsed parts, while TARVVolumeMountPathParse reads only
 * the kind and number behind a known prefix. In both, the order in which forms are tried matters,
 * because the prefixes overlap. Their return values differ: success is 0 for the first and 1 for
 * the second.
 */
#include <syslog.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv/volume.h"

namespace {

// Reads a path form piece by piece. Numbers are plain decimal digits (no blanks, no
// sign) and must fit an int, so a path can never name a volume through a wrapped or
// negative number, however long it is.
class FormReader {
public:
    // The reader borrows the text, which must be NUL-terminated and outlive both the reader and
    // the names taken from it.
    explicit FormReader(const char *path) : p_(path) {}

    // Moves on only after a match. The comparison stops at the path's NUL, so a path shorter than
    // text simply fails.
    bool Literal(std::string_view text)
    {
        if (std::strncmp(p_, text.data(), text.size()) != 0)
            return false;
        p_ += text.size();
        return true;
    }

    // An overflow leaves the position in the middle of the digits, so a reader is not used again
    // after a failure; each form starts with a new one.
    bool Number(int &value)
    {
        if (!IsDigit(*p_))
            return false;
        // The wider type has room for one digit more than an int, so the check after each step
        // comes in time. 2147483648 is refused at its tenth digit.
        long long v = 0;
        for (; IsDigit(*p_); ++p_) {
            v = v * 10 + (*p_ - '0');
            if (v > INT_MAX)
                return false;
        }
        value = static_cast<int>(v);
        return true;
    }

    // One path component (at least one character, up to the next "/").
    bool Name(std::string_view &name)
    {
        const char *start = p_;
        while (*p_ != '\0' && *p_ != '/')
            ++p_;
        if (p_ == start)
            return false;
        name = std::string_view(start, static_cast<size_t>(p_ - start));
        return true;
    }

    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

private:
    const char *p_;
};

// The share directory of a disk: "<prefix>N/<share>M-K" or exactly "<prefix>N/<share>".
bool ParseExternal(const char *path, const char *prefix, const char *share, VOLUME_PATH_INFO &info,
                   int kind)
{
    int n = 0, m = 0, k = 0;
    char root[sizeof(info.szRootPath)];
    int len = -1;

    FormReader r(path);
    // The root is rebuilt from the numbers, which drops leading zeros and whatever follows:
    // "/volumeUSB01/usbshare1-2/a" gives "/volumeUSB1/usbshare1-2".
    if (r.Literal(prefix) && r.Number(n) && r.Literal("/") && r.Literal(share) && r.Number(m) &&
        r.Literal("-") && r.Number(k)) {
        len = std::snprintf(root, sizeof(root), "%s%d/%s%d-%d", prefix, n, share, m, k);
    } else {
        FormReader s(path);
        std::string_view name;
        // The whole component must equal the share word, so "/volumeUSB1/usbshare7" matches
        // neither form.
        if (s.Literal(prefix) && s.Number(n) && s.Literal("/") && s.Name(name) && name == share)
            len = std::snprintf(root, sizeof(root), "%s%d/%s", prefix, n, share);
    }
    // Catches both no match, where len is still -1, and a root too long for the field. info is
    // unchanged in either case.
    if (len < 0 || static_cast<size_t>(len) >= sizeof(root))
        return false;
    std::memcpy(info.szRootPath, root, static_cast<size_t>(len) + 1);
    info.kind = kind;
    return true;
}

// The snapshot form must come before the plain one, which would take "/volume1.snap_2" for
// "/volume1". "/volumeX3" can't match the plain form, since a digit must follow "/volume"
// directly.
bool ParseVolumePath(const char *path, VOLUME_PATH_INFO &info)
{
    int n = 0, m = 0, k = 0;
    char root[sizeof(info.szRootPath)];
    int len = -1;
    int kind = 0;

    if (FormReader r(path); r.Literal("/volume") && r.Number(n) && r.Literal(".snap_") && r.Number(m)) {
        len = std::snprintf(root, sizeof(root), "%s%d.snap_%d", "/volume", n, m);
        kind = VOLUME_KIND_INTERNAL;
    } else if (FormReader r(path); r.Literal("/volume") && r.Number(n)) {
        len = std::snprintf(root, sizeof(root), "%s%d", "/volume", n);
        kind = VOLUME_KIND_INTERNAL;
    } else if (FormReader r(path); r.Literal("/volumeX") && r.Number(n)) {
        len = std::snprintf(root, sizeof(root), "%s%d", "/volumeX", n);
        kind = VOLUME_KIND_INTERNAL_X;
    } else if (ParseExternal(path, "/volumeUSB", "usbshare", info, VOLUME_KIND_USB) ||
               ParseExternal(path, "/volumeSATA", "satashare", info, VOLUME_KIND_SATA)) {
        return true;
    } else if (FormReader r(path); r.Literal("/volumeSATA/satashare") && r.Number(m) && r.Literal("-") &&
                                   r.Number(k)) {
        // This form has no disk number after the prefix: "/volumeSATA/satashare1-2" keeps its
        // pair.
        len = std::snprintf(root, sizeof(root), "%s/%s%d-%d", "/volumeSATA", "satashare", m, k);
        kind = VOLUME_KIND_SATA;
    } else if (std::strncmp(path, "/volumeSATA/satashare", 21) == 0) {
        // Reached only without a number pair. The 21 characters compared are the full literal, so
        // "/volumeSATA/satashare/a" gives "/volumeSATA/satashare".
        len = std::snprintf(root, sizeof(root), "%s/%s", "/volumeSATA", "satashare");
        kind = VOLUME_KIND_SATA;
    }
    if (len < 0 || static_cast<size_t>(len) >= sizeof(root))
        return false;
    std::memcpy(info.szRootPath, root, static_cast<size_t>(len) + 1);
    info.kind = kind;
    return true;
}

}  // namespace

// An unrecognised path returns -1 without setting an error code, unlike a null argument.
int TARVVolumePathParse(const char *path, VOLUME_PATH_INFO *out)
{
    if (path == nullptr || out == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Parsing into a local leaves the caller's struct as it was on failure.
    VOLUME_PATH_INFO info;
    if (!ParseVolumePath(path, info))
        return -1;
    *out = info;
    return 0;
}

// Returns 1 for a known form, 0 for any other path and -1 for a null argument, so callers test for
// 1. A prefix without digits gives number 0, as in "/volumeSATA/satashare".
int TARVVolumeMountPathParse(const char *path, VOLUME_NUM_INFO *out)
{
    if (path == nullptr || out == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }

    // "/volumeX" and the disk prefixes come before "/volume", which begins them all.
    static const struct {
        const char *prefix;
        int kind;
        bool numberOnly;  // nothing but the number may follow, up to the end or a "/"
    } kForms[] = {
        {"/volumeX", VOLUME_KIND_INTERNAL_X, true},
        {"/volumeUSB", VOLUME_KIND_USB, false},
        {"/volumeSATA", VOLUME_KIND_SATA, false},
        {"/volume", VOLUME_KIND_INTERNAL, true},
    };
    // The first matching prefix decides, and a failure after it ends the search. "/volume1.snap_2"
    // gives 0 because a dot follows the number of a numberOnly form.
    for (const auto &form : kForms) {
        size_t len = std::strlen(form.prefix);
        if (std::strncmp(path, form.prefix, len) != 0)
            continue;
        const char *p = path + len;
        long long number = 0;
        for (; FormReader::IsDigit(*p); ++p) {
            number = number * 10 + (*p - '0');
            if (number > INT_MAX)
                break;
        }
        if (number > INT_MAX || (form.numberOnly && *p != '\0' && *p != '/'))
            break;
        out->number = static_cast<int>(number);
        out->kind = form.kind;
        return 1;
    }
    TARV_LOG(LOG_DEBUG, "NOT supported volume path: %s", path);
    return 0;
}

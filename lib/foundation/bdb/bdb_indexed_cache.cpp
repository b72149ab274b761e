/*
 * Keeps sets of database files that index text sources, each set described by a CacheSpec.
 * OpenSlots opens a set into an array of handles, and CheckSlots decides whether it can be used,
 * must be reopened or must be rebuilt. RebuildSet has a new set built under a temporary base,
 * renames it over the old one and marks the old files so that their holders reopen. The Build
 * functions fill the databases from the sources, RunBuild runs them in order and stamps the
 * result, and the lookups at the end read single records. Handles sit in the array at the slot
 * number of their file, not at its position in the spec.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/guard.h"
#include "bdb/bdb_internal.h"
#include "bdb/indexed_cache.h"
#include "common/log.h"
#include "common/text.h"
#include "proc/run.h"
#include "tarv/file.h"
#include "tarv/unicode.h"

namespace tarv::bdbcache {

namespace {

std::string PathOf(const char *base, const CacheFile &f) { return std::string(base) + f.suffix; }

// Compares the text of the paths: any other spelling counts as a temporary base, where OpenSlots
// creates files instead of opening them.
bool IsOwnBase(const CacheSpec &spec, const char *base) { return strcmp(base, spec.base) == 0; }

// Rounds of rebuilding before a set that keeps coming out of two builds is given up.
constexpr int kRounds = 3;

// With a renameOrder of {2, 0, 1}, file 2 is renamed first; without one the order of the spec
// holds.
const CacheFile &Renamed(const CacheSpec &spec, size_t i)
{
    return spec.files[spec.renameOrder != nullptr ? static_cast<size_t>(spec.renameOrder[i]) : i];
}

}  // namespace

// Returns 0 when the set is open, 1 when something is missing, and -1 with the slots closed. The
// slot of a missing file is not written, so the array must come in filled with nulls. Under a
// temporary base the files are created empty, which also counts as missing because they still have
// to be filled.
int OpenSlots(const CacheSpec &spec, TLIBBDB **slots, const char *base)
{
    const bool cache = IsOwnBase(spec, base);
    const int cacheFlags = spec.rootWrites && geteuid() == 0 ? O_RDWR : O_RDONLY;
    bool missing = false;
    for (size_t i = 0; i < spec.count; ++i) {
        const CacheFile &f = spec.files[i];
        const std::string path = PathOf(base, f);
        if (path.size() >= 4096) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            CloseSlots(spec, slots);
            return -1;
        }
        if (!cache) {
            slots[f.slot] = CreateFresh(path, f.mode, f.duplicates);
            if (slots[f.slot] == nullptr) {
                TARV_LOG(LOG_ERR, "TLIBCBdbOpen [%s] failed. tarverr=0x%04X", path.c_str(), TLIBCErrGet());
                CloseSlots(spec, slots);
                return -1;
            }
            missing = true;
            continue;
        }
        // Readers never write the cache: they open it read-only and leave anything
        // untrusted at its name to the rebuild, which renames over it.
        struct stat st;
        // lstat looks at the name itself, so a symbolic link is not followed to its target.
        if (lstat(path.c_str(), &st) != 0) {
            missing = true;
            continue;
        }
        // With or without dropUntrusted the file counts as missing; the flag only decides whether
        // its name is removed now.
        if (!IsTrustedCacheFile(path)) {
            if (spec.dropUntrusted) {
                TARV_LOG(LOG_ERR, "%s is not a cache file of root's, so rebuild db.", path.c_str());
                unlink(path.c_str());
            } else {
                TLIBC_ERR_SET(TLIB_ERR_OPEN);
            }
            missing = true;
            continue;
        }
        slots[f.slot] = TLIBCBdbOpen(path.c_str(), cacheFlags, f.duplicates ? 1 : 0);
        // A file this process may not read stays unopened where the cache allows it.
        if (slots[f.slot] == nullptr && !(spec.unreadableStays && TLIBCErrGet() == TLIB_ERR_PERMISSION))
            missing = true;
    }
    return missing ? 1 : 0;
}

// Null slots are passed over. On failure the slot at fault is null and the others stay open, so
// the caller still has to close them.
int ReopenBuiltSlots(const CacheSpec &spec, TLIBBDB **slots, const char *base)
{
    // Closing writes the build out; the cache itself is only ever read.
    const int flags = IsOwnBase(spec, base) ? O_RDONLY : O_RDWR;
    for (size_t i = 0; i < spec.count; ++i) {
        const CacheFile &f = spec.files[i];
        if (slots[f.slot] == nullptr)
            continue;
        // A failed close counts as a failed build, since data may not have reached the file.
        const int closed = TLIBCBdbClose(slots[f.slot]);
        const std::string path = PathOf(base, f);
        slots[f.slot] = closed == 0 ? TLIBCBdbOpen(path.c_str(), flags, f.duplicates ? 1 : 0) : nullptr;
        if (slots[f.slot] == nullptr) {
            TARV_LOG(LOG_ERR, "TLIBCBdbOpen [%s] failed. tarverr=0x%04X", path.c_str(), TLIBCErrGet());
            return -1;
        }
    }
    return 0;
}

// Works on a half-filled array and may be repeated, since closed slots become null.
void CloseSlots(const CacheSpec &spec, TLIBBDB **slots)
{
    for (size_t i = 0; i < spec.count; ++i) {
        TLIBBDB *&file = slots[spec.files[i].slot];
        if (file != nullptr)
            TLIBCBdbClose(file);
        file = nullptr;
    }
}

// Sets without stamps count as whole, as there is nothing to compare.
bool WholeSlots(const CacheSpec &spec, TLIBBDB **slots) { return !spec.stamped || OneBuild(slots, spec.count); }

// Goes from the files themselves to the set as a whole and then to the age of the sources; the
// first finding decides. kReopen means that the files on disk are newer than the handles, so no
// build is needed.
Verdict CheckSlots(const CacheSpec &spec, TLIBBDB **slots)
{
    for (size_t i = 0; i < spec.count; ++i) {
        const CacheFile &f = spec.files[i];
        const std::string path = PathOf(spec.base, f);
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
            TARV_LOG(LOG_ERR, "stat(%s) failed, so rebuild db. (errno=%s)", path.c_str(), strerror(errno));
            return Verdict::kRebuild;
        }
        if (!IsTrustedCacheFile(path)) {
            TARV_LOG(LOG_ERR, "%s is not a cache file of root's, so rebuild db.", path.c_str());
            return Verdict::kRebuild;
        }
        // 8191 bytes is still too small, 8192 passes.
        if (st.st_size <= 8191) {
            TARV_LOG(LOG_ERR, "st_size(%s)=%lld, so rebuild db.", path.c_str(), static_cast<long long>(st.st_size));
            return Verdict::kRebuild;
        }
        TLIBBDB *file = slots[f.slot];
        if (file == nullptr) {
            if (spec.unopened == UnopenedFile::kRebuild)
                return Verdict::kRebuild;
            continue;  // not readable by this process
        }
        // A file without the mark record gives -1 here and so ends in kError, which means that the
        // record must exist even while its value is not 1.
        const int mark = TLIBCBdbDeprecatedGet(file);
        if (mark < 0)
            return Verdict::kError;
        // RebuildSet sets the mark through a handle on the old file, so a process still holding
        // that file sees it here.
        if (mark == 1 || Replaced(file, path))
            return Verdict::kReopen;
    }

    // A rebuild cut off between two of its renames leaves files of two builds, which no
    // source time tells: an index may be older than the name file beside it.
    if (!WholeSlots(spec, slots)) {
        TARV_LOG(LOG_ERR, "%s holds files of two builds, so rebuild db.", spec.base);
        return Verdict::kRebuild;
    }

    for (size_t i = 0; i < spec.freshCount; ++i) {
        const FreshSource &s = spec.fresh[i];
        struct stat st;
        // Comes before the slot test, so a source that cannot be read is an error even when its
        // database is not open.
        if (stat(s.path, &st) != 0) {
            TLIBC_ERR_SET(StatErrCode(errno));
            return Verdict::kError;
        }
        if (slots[s.slot] == nullptr)
            continue;
        const int need = TLIBCBdbIsNeedToRebuild(slots[s.slot], static_cast<int>(st.st_mtime));
        if (need < 0)
            return Verdict::kError;
        if (need == 1)
            return Verdict::kRebuild;
    }
    return Verdict::kFresh;
}

// buildAt must leave the finished, closed files under the base it is given. The cache keeps its
// old files until the build has succeeded.
int RebuildSet(const CacheSpec &spec, const std::function<int(const char *tmpBase)> &buildAt)
{
    // A cache made under another uid would be refused by every later open: the build, the
    // marks and the renames run with root's rights.
    RootScope root;
    char tmpBase[4096];
    // The process id keeps builds running side by side apart: process 4321 gets the temporary base
    // followed by ".4321".
    if (snprintf(tmpBase, sizeof tmpBase, "%s.%d", spec.tmpBase, static_cast<int>(getpid())) >=
        static_cast<int>(sizeof tmpBase)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Names that do not exist do no harm, so this works after a build that stopped early and after
    // some files were renamed away.
    auto removeTemps = [&] {
        for (size_t i = 0; i < spec.count; ++i)
            unlink(PathOf(tmpBase, spec.files[i]).c_str());
    };
    // What builds killed part-way left in /tmp goes first.
    std::vector<std::string> suffixes;
    for (size_t i = 0; i < spec.count; ++i)
        suffixes.emplace_back(spec.files[i].suffix);
    RemoveStaleBuilds(spec.tmpBase, suffixes);
    // A failed build is reported as TLIB_ERR_OPEN, whatever error the build itself had set.
    if (buildAt(tmpBase) != 0) {
        removeTemps();
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }

    // Handles on the generation being replaced, to mark it once the new one is in place:
    // every process still holding it then reopens.
    std::vector<TLIBBDB *> old(spec.count, nullptr);
    // Must come before the renames: afterwards the path leads to the new file, while a handle
    // opened now keeps the old one. Writing the mark needs O_RDWR.
    for (size_t i = 0; i < spec.count; ++i) {
        const std::string path = PathOf(spec.base, spec.files[i]);
        if (IsTrustedCacheFile(path))
            old[i] = TLIBCBdbOpen(path.c_str(), O_RDWR, spec.files[i].duplicates ? 1 : 0);
    }

    int rc = 0;
    size_t renamed = 0;
    // After a failure, renamed is the position of the file that failed. With three files and a
    // failure at position 1, file 0 is already new, and the cleanup removes files 1 and 2 from the
    // cache.
    for (; renamed < spec.count; ++renamed) {
        const CacheFile &f = Renamed(spec, renamed);
        const std::string from = PathOf(tmpBase, f);
        const std::string to = PathOf(spec.base, f);
        if (TLIBCFileRename(from.c_str(), to.c_str()) != 0) {
            // Saved at once, since logging may change errno.
            const int err = errno;
            if (spec.logRenameFailure)
                TARV_LOG(LOG_ERR, "rename(%s, %s) = (%d)/%m", from.c_str(), to.c_str(), -1);
            TLIBC_ERR_SET(err == EACCES ? TLIB_ERR_PERMISSION : TLIB_ERR_RENAME);
            rc = -1;
            break;
        }
    }
    // A set of several files is never left as a mix of two generations: the files not
    // replaced go, so that the next open rebuilds, and holders of the old ones reopen. A
    // cache of one file that could not be replaced stays as it was.
    const bool several = spec.count > 1;
    if (rc != 0) {
        tarv::ErrorKeep keep;
        for (size_t i = renamed; several && i < spec.count; ++i)
            unlink(PathOf(spec.base, Renamed(spec, i)).c_str());
        removeTemps();
    }
    for (TLIBBDB *db : old) {
        if (db == nullptr)
            continue;
        tarv::ErrorKeep keep;
        // A single file that was not replaced is still the current cache; with a mark on it,
        // CheckSlots would ask for a reopen again and again.
        if (rc == 0 || several)
            TLIBCBdbDeprecatedSet(db, 1);
        TLIBCBdbClose(db);
    }
    return rc;
}

// The error is set whether or not the spec wants the log line.
void AllocFailedLog(const CacheSpec &spec)
{
    if (spec.logAllocFailure)
        TARV_LOG(LOG_ERR, "errno=%d/%m, malloc failed", errno);
    TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
}

void NotReadyLog(const CacheSpec &spec)
{
    TARV_LOG(LOG_ERR, "%s is still not ready after rebuild", spec.what);
    // Without this flag the error set earlier stays for the caller.
    if (spec.notReadyIsOpenError)
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
}

void LogRebuildFailed(const CacheSpec &spec)
{
    if (spec.rebuildName != nullptr)
        TARV_LOG(LOG_ERR, "%s failed, tarverr=0x%04X", spec.rebuildName, TLIBCErrGet());
}

void LogOpenFileFailed(const CacheSpec &spec)
{
    if (spec.openFileName != nullptr)
        TARV_LOG(LOG_ERR, "%s() Error, TLIBError=(0x%04X)", spec.openFileName, TLIBCErrGet());
}

// Returns 0 when another rebuild may be tried and -1 to give up: with kRounds at 3, rounds up to 2
// go on and round 3 ends it.
int TwoBuilds(const CacheSpec &spec, int round)
{
    if (round >= kRounds) {
        TARV_LOG(LOG_ERR, "%s still holds files of two builds", spec.base);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    TARV_LOG(LOG_ERR, "%s holds files of two builds, so rebuild db.", spec.base);
    return 0;
}

// ---- The build ----

int UpperName(const char *name, char *buf, int cbBuf)
{
    const int len = TLIBCUnicodeUTF8StrUpper(name, buf, cbBuf);
    if (len < 0)
        return -1;
    // A length equal to the buffer size is refused too, as it leaves no room for the closing NUL.
    if (len >= cbBuf) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return -1;
    }
    return len;
}

// getline may move or allocate the buffer even when it fails, so ownership is handed over for the
// call and whatever pointer comes back is taken again. False means end of file or a read error;
// ReadToEnd tells the two apart.
bool NextLine(FILE *fp, tarv::MallocPtr<char> &line, size_t &cap, ssize_t &len)
{
    char *p = line.release();
    len = getline(&p, &cap, fp);
    line.reset(p);
    return len >= 0;
}

// Key and value are stored with their closing NUL, so "web" takes 4 bytes. Lookups must count it
// in the key length as well.
int StoreText(TLIBBDB *db, const char *key, const std::string &value)
{
    return TLIBCBdbSet(db, key, static_cast<int>(strlen(key)) + 1, value.c_str(), static_cast<int>(value.size()) + 1);
}

namespace {

// Leaves the error of the failed store in place and returns -1, so that callers can return it
// directly.
int StoreFailed()
{
    TARV_LOG(LOG_ERR, "TLIBCBdbSet() failed! tarverr=0x%04X", TLIBCErrGet());
    return -1;
}

// A source read to its end; a read error is logged with the text of its cache.
int ReadToEnd(FILE *fp, const char *text)
{
    // The read loops stop on any getline failure; without the end-of-file flag it was an error,
    // and the database would be incomplete.
    if (feof(fp))
        return 0;
    TARV_LOG(LOG_ERR, "%s errno=%d/%m", text, errno);
    TLIBC_ERR_SET(TLIB_ERR_READ);
    return -1;
}

FILE *OpenSource(const char *path)
{
    // The "e" opens the file close-on-exec, so programs started during a build do not inherit it.
    FILE *fp = fopen(path, "re");
    if (fp == nullptr)
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
    return fp;
}

// The id field of a line, strictly a number: an empty or non-numeric field would otherwise
// read as root's id.
int ParseId(const std::string &text, unsigned long *id)
{
    errno = 0;
    char *end = nullptr;
    *id = strtoul(text.c_str(), &end, 10);
    // "0" is accepted, while "" and "abc" also give 0 but do not start with that digit. Values
    // above UINT_MAX are refused because the id key is printed from an unsigned int.
    if (errno != 0 || *id > UINT_MAX || (*id == 0 && text[0] != '0')) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        return -1;
    }
    return 0;
}

}  // namespace

// Fills two indexes from one colon-separated source. For "web:x:33:33" the colons are at 3, 5 and
// 8, so the name is "web" and the id "33": nameDb gets WEB with the text made by src.value, and
// idDb gets 0000000000000033 with WEB. Names are stored in upper case, so lookups have to use that
// form too.
int BuildIdSource(const IdSource &src, TLIBBDB *nameDb, TLIBBDB *idDb)
{
    if (nameDb == nullptr || idDb == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::FilePtr fp(OpenSource(src.path));
    // The optional begin hook runs once before the first line, and a nonzero result ends the
    // build.
    if (!fp || (src.begin && src.begin() != 0))
        return -1;
    tarv::MallocPtr<char> buf;
    size_t cap = 0;
    ssize_t len;
    std::vector<char> upper(static_cast<size_t>(src.upperCap));
    while (NextLine(fp.get(), buf, cap, len)) {
        std::string line(buf.get(), static_cast<size_t>(len));
        if (line.empty() || line[0] == '#')
            continue;
        if (const auto nl = line.find('\n'); nl != std::string::npos)
            line.resize(nl);
        const auto c1 = line.find(':');
        const auto c2 = c1 == std::string::npos ? c1 : line.find(':', c1 + 1);
        const auto c3 = c2 == std::string::npos ? c2 : line.find(':', c2 + 1);
        // A line with fewer than three colons is skipped, whereas a bad id in a complete line
        // fails the whole build.
        if (c3 == std::string::npos)
            continue;
        if (UpperName(line.substr(0, c1).c_str(), upper.data(), src.upperCap) < 0)
            return -1;
        unsigned long id = 0;
        if (ParseId(line.substr(c2 + 1, c3 - c2 - 1), &id) != 0)
            return -1;
        std::string value;
        if (src.value(line, c3, &value) != 0)
            return -1;
        if (StoreText(nameDb, upper.data(), value) != 0)
            return StoreFailed();
        // Sixteen digits and the NUL. The zero padding makes text order equal numeric order, which
        // LastIndexedId relies on; unpadded, "9" would sort after "10".
        char idKey[17];
        snprintf(idKey, sizeof idKey, "%016u", static_cast<unsigned>(id));
        if (TLIBCBdbSet(idDb, idKey, sizeof idKey, upper.data(), static_cast<int>(strlen(upper.data())) + 1) != 0)
            return StoreFailed();
    }
    return ReadToEnd(fp.get(), "feof failed.");
}

namespace {

// The number of the marker "#$<marker>$<n>$" in the file, -1 when there is none.
long MarkedId(FILE *fp, const char *name)
{
    char marker[64];
    snprintf(marker, sizeof marker, "#$%s$", name);
    const size_t markerLen = strlen(marker);
    tarv::MallocPtr<char> buf;
    size_t cap = 0;
    ssize_t len;
    while (NextLine(fp, buf, cap, len)) {
        // The marker may follow other text, but it must begin at the first '#' of the line.
        const char *hash = static_cast<const char *>(memchr(buf.get(), '#', static_cast<size_t>(len)));
        if (hash == nullptr || strncmp(hash, marker, markerLen) != 0)
            continue;
        char *end = nullptr;
        errno = 0;
        const long n = strtol(hash + markerLen, &end, 10);
        // The number needs at least one digit and a closing '$': for the name "last",
        // "#$last$1050$" gives 1050. A malformed marker is passed over and the search goes on.
        if (errno == 0 && end != hash + markerLen && *end == '$')
            return n;
    }
    return -1;
}

// The largest id in the index.
int LastIndexedId(TLIBBDB *idDb, long *last)
{
    // Starts at the end of the index, where the padded keys put the largest id.
    if (TLIBCBdbCursorSetType(idDb, TLIB_BDB_CURSOR_LAST) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_SYSTEM);
        return -1;
    }
    void *key = nullptr, *value = nullptr;
    int cbKey = 0, cbValue = 0;
    // The 1 makes the cursor step backwards over keys starting with '#', which are not ids.
    const int got = TLIBCBdbCursorGet(idDb, 1, &key, &cbKey, &value, &cbValue);
    // The stored key includes its NUL, so strnlen cuts the 17 bytes back to 16 digits. The text is
    // copied before the buffers are freed.
    const std::string keyText =
        got == 0 ? std::string(static_cast<char *>(key), strnlen(static_cast<char *>(key), static_cast<size_t>(cbKey)))
                 : "";
    // Done before the result is tested, since a failed read may already have allocated a buffer.
    TLIBCBdbFree(key);
    TLIBCBdbFree(value);
    if (got != 0) {
        TLIBC_ERR_SET(TLIB_ERR_DB_READ);
        return -1;
    }
    char *end = nullptr;
    errno = 0;
    *last = strtol(keyText.c_str(), &end, 10);
    // The whole key must be a number, so a key of another form in last place is an error and not
    // an id.
    if (errno != 0 || end == keyText.c_str() || *end != '\0') {
        TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        return -1;
    }
    return 0;
}

}  // namespace

// Stores the last id used, so idDb must already hold the ids when this runs. A marker inside the
// range wins; otherwise the largest indexed id is taken. With a range of 1000 to 2000, a marker of
// 1500 is kept, while 2500 or no marker leads to the index.
int BuildNextId(const IdRange &range, TLIBBDB *idDb)
{
    if (idDb == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::FilePtr fp(OpenSource(range.markerFile));
    if (!fp)
        return -1;
    long last = MarkedId(fp.get(), range.marker);
    if ((last < range.low || last > range.high) && LastIndexedId(idDb, &last) != 0)
        return -1;
    unsigned char le[4];
    tarv::bdb::PutLe32(le, static_cast<int32_t>(static_cast<uint32_t>(last)));
    if (TLIBCBdbSet(idDb, range.key, range.cbKey, le, 4) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_DB_WRITE);
        return -1;
    }
    return 0;
}

// Stores the complete line under the upper-case name that stands before the separator. Lines
// without a separator are logged and skipped, but a name that cannot be converted ends the build.
int BuildLines(const LineSource &src, TLIBBDB *db)
{
    if (db == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    tarv::FilePtr fp(OpenSource(src.path));
    if (!fp)
        return -1;
    tarv::MallocPtr<char> buf;
    size_t cap = 0;
    ssize_t len;
    std::vector<char> upper(static_cast<size_t>(src.upperCap));
    while (NextLine(fp.get(), buf, cap, len)) {
        std::string line(buf.get(), static_cast<size_t>(len));
        if (line.empty() || line[0] == '#')
            continue;
        if (line.back() == '\n')
            line.pop_back();
        const auto sep = line.find(src.sep);
        if (sep == std::string::npos) {
            // For sources marked secret, the line itself is kept out of the log.
            TARV_LOG(LOG_ERR, "%s format error, %s name = %s", src.path, src.kind, src.secret ? "" : line.c_str());
            continue;
        }
        const std::string name = line.substr(0, sep);
        if (UpperName(name.c_str(), upper.data(), src.upperCap) < 0) {
            if (src.logUpperFailure)
                TARV_LOG(LOG_ERR, "TLIBCUnicodeUTF8StrUpper failed, str=%s", name.c_str());
            return -1;
        }
        // Stored with its NUL also when the file ends without a newline.
        if (StoreText(db, upper.data(), line) != 0)
            return StoreFailed();
    }
    return ReadToEnd(fp.get(), src.endLog);
}

int BuildLdap(const LdapSource &src, TLIBBDB *nameDb)
{
    if (nameDb == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Without this setting there is nothing to index, and that counts as success.
    if (TLIBCFileCheckKeyValue("/etc/tarvinfo.conf", "ldapbinded", "yes", 0) != 1)
        return 0;
    tarv::FilePtr fp(fopen(src.path, "re"));
    if (!fp) {
        // Kept for the message below, because the log call may change errno.
        const int err = errno;
        TARV_LOG(LOG_ERR, "fopen(%s) failed. %s%s", src.path, src.openErrno, strerror(err));
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    int stored = 0;
    tarv::MallocPtr<char> buf;
    size_t cap = 0;
    ssize_t len;
    std::vector<char> upper(static_cast<size_t>(src.upperCap));
    while (NextLine(fp.get(), buf, cap, len)) {
        const std::string line(buf.get(), static_cast<size_t>(len));
        // Splitting at the last colon keeps earlier ones in the name: "a:b:7" is stored under A:B
        // with "a:b" and the suffix as its value.
        const auto last = line.rfind(':');
        if (last == std::string::npos)
            continue;
        const std::string name = line.substr(0, last);
        if (UpperName(name.c_str(), upper.data(), src.upperCap) < 0) {
            TARV_LOG(LOG_ERR, "TLIBCUnicodeUTF8StrUpper failed [%s]", name.c_str());
            return -1;
        }
        if (StoreText(nameDb, upper.data(), name + src.suffix) != 0)
            return StoreFailed();
        ++stored;
    }
    // An empty list is only logged; the build goes on and the file time is still recorded.
    if (stored == 0)
        TARV_LOG(LOG_ERR, "%s", src.emptyLog);
    return TLIBCBdbFileSyncTimeSet(nameDb, src.path) == 0 ? 0 : -1;
}

// Runs the steps in order with root's rights. A failing step ends the build unless it has a
// directoryErr text, in which case an event is sent and the next step runs.
int RunBuild(const CacheSpec &spec, TLIBBDB *const *slots, const BuildStep *steps, size_t count)
{
    RootScope root;
    for (size_t i = 0; i < count; ++i) {
        const BuildStep &step = steps[i];
        if (step.run() == 0)
            continue;
        if (step.directoryErr == nullptr) {
            TARV_LOG(LOG_ERR, "%s() failed! tarverr=0x%04X", step.name, TLIBCErrGet());
            return -1;
        }
        // The accounts of the appliance itself still make a cache; the event tells of the rest.
        TARV_LOG(LOG_ERR, "%s() failed! %s[0x%04X %s:%d]", step.name, step.directoryErr, TLIBCErrGet(),
                 TLIBCErrGetFile(), TLIBCErrGetLine());
        tarv::proc::RunSpec event;
        event.argv = {"/usr/tarv/bin/tarvlogset1", "sys", "err", "0x1180050A"};
        // The event command gets at most 30 seconds, and its result is not used, so trouble with
        // it does not fail the build.
        event.timeoutMs = 30000;
        tarv::proc::Run(event);
    }
    // The stamp comes last, so a build that ended early carries none from here.
    if (spec.stamped && StampBuild(slots, spec.count) != 0) {
        TARV_LOG(LOG_ERR, "build stamp failed! tarverr=0x%04X", TLIBCErrGet());
        return -1;
    }
    return 0;
}

// ---- Sync-time bookkeeping ----

int RecordSyncTime(TLIBBDB *db, int mtime)
{
    if (TLIBCBdbConfSyncTimeSet(db, mtime) != 0) {
        TARV_LOG(LOG_ERR, "TLIBCBdbConfSyncTimeSet() failed!! tarverr=0x%04X", TLIBCErrGet());
        return -1;
    }
    return 0;
}

int RecordSourceTimes(TLIBBDB *const *slots, size_t slotCount, const SyncSource *sources, size_t count)
{
    // The slots are checked before the first write, so a null one leaves the databases unchanged.
    for (size_t i = 0; i < slotCount; ++i) {
        if (slots[i] == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return -1;
        }
    }
    for (size_t i = 0; i < count; ++i) {
        const SyncSource &s = sources[i];
        struct stat st;
        if (stat(s.path, &st) != 0) {
            TARV_LOG(LOG_ERR, "stat [%s] failed!! errno=%d/%m", s.path, errno);
            TLIBC_ERR_SET(TLIB_ERR_STAT);
            return -1;
        }
        // One source can feed several databases, and each slot it lists gets the same time. The
        // cast to int matches the one in CheckSlots, so both sides compare the same value.
        for (int j = 0; j < s.count; ++j)
            if (RecordSyncTime(slots[s.slots[j]], static_cast<int>(st.st_mtime)) != 0)
                return -1;
    }
    return 0;
}

// ---- Lookups ----

int GetStored(TLIBBDB *db, const void *key, int cbKey, std::string *out)
{
    if (db == nullptr) {
        // The file exists but this process may not read it.
        TLIBC_ERR_SET(TLIB_ERR_PERMISSION);
        return -1;
    }
    // Starts from null so that the read allocates a new buffer, which is freed on both paths; out
    // changes only on success.
    void *buf = nullptr;
    int cb = 0;
    if (TLIBCBdbGet(db, key, cbKey, &buf, &cb) != 0) {
        TLIBCBdbFree(buf);
        return -1;
    }
    // Copied by length, so the NUL that StoreText added is still part of the string.
    out->assign(static_cast<const char *>(buf), static_cast<size_t>(cb));
    TLIBCBdbFree(buf);
    return 0;
}

// Returns 0 on failure, 1 when the caller only asks whether the key exists, and otherwise the
// result of the copy. cbKey is given without the NUL, which is added here to match the stored key.
int StoredNameLookup(TLIBBDB *db, const char *key, int cbKey, int notFound, char *szBuf, int cbBuf)
{
    std::string value;
    if (GetStored(db, key, cbKey + 1, &value) != 0) {
        // Only a missing key gets the caller's own error code; others, such as a lack of
        // permission, pass through unchanged.
        if (TLIBCErrGet() == TLIB_ERR_NOT_FOUND)
            TLIBC_ERR_SET(notFound);
        return 0;
    }
    if (szBuf == nullptr || cbBuf == 0)
        return 1;
    const int copied = tarv::CopyStoredName(value, szBuf, static_cast<size_t>(cbBuf));
    if (copied < 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_FORMAT);
        return 0;
    }
    return copied;
}

}  // namespace tarv::bdbcache

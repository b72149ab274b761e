// Helpers shared by the share module.
#ifndef TARV_LIB_SHARE_INTERNAL_H
#define TARV_LIB_SHARE_INTERNAL_H

#include <string.h>
#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/copy.h"
#include "tarv/group.h"
#include "tarv/share.h"
#include "tarv/user.h"

namespace tarv::bdbcache {
template <class Db>
class IndexedCache;
}

namespace tarv::share {

// Bytes of the stored form before its strings, and of the embedded record's words.
inline constexpr int kPackHeader = 56;
inline constexpr int kPackRecordWords = 52;

// The database key of a share name: upper-cased (492-byte limit), NUL included in its
// length. -1 when the name cannot be upper-cased or does not fit.
int ShareKey(const char *name, std::string *key);

// Values that would change the meaning of smb.conf once written: a line break ends the
// line (the rest becomes a parameter of its own), a trailing backslash joins the next
// line to it.
bool ShareRecordIsWritable(const TARVSHARE *share);

// ShareAllocFromConf over databases the caller has open (a build opens them once for all
// its sections). An allocation failure anywhere, also in a list expansion, fails with
// 0x0200, so that no record is built without its users. A section whose access Samba
// decides by something the record cannot hold (keptReason, when the caller found it
// elsewhere in the file, says what) is no record: it is logged with the reason and fails
// with 0x4000, and the build keeps it as written.
TARVSHARE *ShareAllocFromConfWith(const char *name, TLIBSZHASH *hash, TARVGROUPDB *groupDb, TARVUSERDB *userDb,
                                  const char *keptReason = nullptr);

// ShareDBSetOne over open account databases; the result -2 means the whole build must
// fail (memory ran out), -3 that the share section cannot become a record (empty, no or a
// bad path, a name no share may have, access the record cannot hold), -1 that the section
// was left out.
int ShareDBSetOneWith(TARVSHAREDB *db, TLIBSZLIST *list, TLIBSZHASH *hash, const char *name, int type,
                      TARVGROUPDB *groupDb, TARVUSERDB *userDb, const char *keptReason = nullptr);

// The share-level access keys the record holds, under the names ConfSharePair gives them.
// The dump writes each into every section, so that a default [global] sets for them
// reaches only the sections that do not give the key themselves.
inline constexpr const char *kHeldAccessKeys[] = {"invalid users", "valid users", "read list",
                                                  "write list", "guest ok", "writeable"};
// Keys that decide who reaches a share, and how, which the record has no field for (the
// dump would drop them), under the names ConfSharePair gives them.
inline constexpr const char *kUnheldAccessKeys[] = {
    "available", "hosts allow", "hosts deny", "admin users", "force user", "force group", "guest only",
    "include", "copy", "max connections", "printable", "msdfs proxy", "preexec close",
    "root preexec close", "server smb encrypt",
};

// The readers' share lock (shared, 5 seconds, never blocking) and the default database:
// 0 with the database open, or -1 with the error set at the caller's line and nothing
// held. Close releases both.
struct ReaderScope {
    TARVSHAREDB *db = nullptr;
    bool locked = false;
    ~ReaderScope();
};
int OpenForReading(ReaderScope *scope, const char *file, int lockLine, int openLine);
int CloseForReading(ReaderScope *scope, const char *file, int unlockLine);

// TARVShareDBUnPack of a stored value whose length the caller knows: the value must be at
// least 56 bytes, exactly as long as its total-length word, with every string offset
// inside it and a final NUL; anything else is refused (-1, 0x4000) without reading past
// cbPack bytes. The share database's readers use this one.
int ShareDBUnPackBounded(const TARVSHAREPACK *pPack, int cbPack, TARVSHARE **ppShare);

// The cache key prefix of an smb.conf section that cannot become a share record ([homes]
// or [print$] as Samba knows them, a section without a path): "#TARV@KEPT@" and a
// number in file order. Its value is a packed string list of the section's lines as they
// stood in the file, header first, which the dump writes back unchanged.
inline constexpr const char *kKeptSectionKey = "#TARV@KEPT@";
// Whether a kept section holds the name as Samba finds a section: ignoring case, a run of
// blanks as one. 1 it does, 0 none does, -1 error (set).
int KeptSectionNamed(TLIBBDB *db, const char *name);
// The key under which Samba finds a section: its name with every run of blanks one blank,
// upper-cased as a share key. -1 when it cannot be upper-cased or is too long.
int SambaSectionKey(std::string_view name, std::string *key);
// TARVShareDBSet without the test of the kept sections' names: the build stores the share
// sections of smb.conf as they stand.
int ShareDBStore(TARVSHAREDB *db, const char *oldName, const TARVSHARE *share);

// "valid users" of a share section. The record has no field for it and the dump writes the
// read and write lists together in its place: ValidUsersAreTheLists tells a section whose
// "valid users" is exactly those lists (or that has none), which is read as it stands.
bool ValidUsersAreTheLists(const char *valid, const char *writeList, const char *readList);
struct ValidUsersIn {
    const char *valid;   // the raw "valid users" value
    const char *rawRo;   // the raw read list, or NULL
    std::string rw, ro;  // the write and read lists as expanded
    bool writeable;
    TARVGROUPDB *groups;
    TARVUSERDB *users;
};
struct ValidUsersOut {
    std::string rw, ro;                // the list members valid users lets in
    std::string carriedRw, carriedRo;  // the users only valid users gives access to
    bool undecided = false;            // a member was left out for want of its membership
};
// Whether a raw list names a member the databases cannot resolve (a substitution, a "+"
// or "&" group, a domain name without a domain), which the expansion would drop.
bool ListNamesUnresolvable(const char *value);
// Whether a raw list names a SID ("S-1-1-0"), which Samba finds in a user's token and the
// databases do not hold.
bool ListNamesSid(const char *value);
// A member of a raw list that names a user or group of the databases in another case than
// the stored name into *member: 1, 0 for none, -1 when memory ran out. Samba finds a
// Unix group, and a user of a group, only as the name stands, while the expansion finds
// them in any case and writes the stored name.
int ListNamesOtherCase(const char *value, TARVGROUPDB *groups, TARVUSERDB *users, std::string *member);
// The lists narrowed to whom valid users lets in: 0, 1 when valid users names a member the
// databases cannot resolve (a substitution, a "+" or "&" group, a domain name without a
// domain), -1 when memory ran out.
int ValidUsersNarrow(const ValidUsersIn &in, ValidUsersOut *out);
// The members of a comma list that hold "@users" (which a rebuild takes for the everyone
// access) replaced by their users as the databases have them: 0, or -1 when memory ran
// out. undecided is set when a group's users are unknown; it is left out.
int ValidUsersGroupsAsUsers(std::string *list, TARVGROUPDB *groups, TARVUSERDB *users, bool *undecided);

// smb.conf as Samba reads it.
//
// The members of a list value: split at blanks, tabs, commas, semicolons and line breaks,
// except inside double quotes, which are dropped; empty members are skipped.
std::vector<std::string> ConfListMembers(std::string_view value);
// Those members joined by ",", the form the record and the list expansion take.
std::string ConfListJoined(std::string_view value);
// A comma list of the record as written into smb.conf: each member without blanks at its
// ends, in double quotes when it holds a character Samba would split it at, so that
// "John Smith" stays one name.
std::string ConfListText(std::string_view commaList);
// A boolean value as Samba takes it (yes/true/on/1, no/false/off/0, any case): 1, 0, or -1
// for anything else (also NULL).
int ConfBool(const char *value);
// One "key = value" line of a share section: the key under which the record reads it
// (Samba's synonyms and its spellings in other case or with other blanks turned into the
// record's key, "read only" into "writeable" with the value turned round), and the value
// trimmed, one pair of enclosing quotes dropped except from lists. ok is false for a line
// without "=" or with an empty key.
struct ConfPair {
    bool ok = false;
    std::string key, value;
};
ConfPair ConfSharePair(std::string_view line);
// Whether a line ends with a backslash (blanks after it allowed), which joins the next
// line to it; ConfLineJoin drops that backslash and appends next, one blank kept of the
// blanks around the join.
bool ConfLineContinues(const std::string &line);
void ConfLineJoin(std::string *logical, std::string_view next);

// USB and eSATA tests of a record the caller holds.
bool IsUsbShareRecord(const TARVSHARE *share);
bool IsEsataShareRecord(const TARVSHARE *share);

// The staging folder of a move to dst, "<volume part>/@tmp/<base name>": 0, or -1 with the
// error set. The staging parent "<volume part>/@tmp" into parent when it is not NULL.
int MoveStagingPath(const char *dst, std::string *staging, std::string *parent = nullptr);
// Whether two paths name the same folder once repeated "/" are one and a trailing "/" is
// dropped.
bool SameFolderPath(const char *a, const char *b);
// The test of a move's target volume: 0 when it is mounted and writable, else -1 with
// 0x8300 (no information) or 0x8400 (not writable) and the log line.
int MoveTargetVolumeCheck(const char *volume);
// The checks of the source and target of a move: NULL (logged) or not below "/volume"
// set 0x0D00.
bool MoveArgumentsOk(const char *src, const char *dst);

// Several share changes of one caller (the recycle-bin upgrade switches every share) under
// one open share database, with smb.conf rewritten only where something could read it in
// between: before the hook scripts of a change run, before a share's access-map entry is
// read from it, before a change starts a program, and at the end (Flush). Between two
// changes the share lock is free; a cache or smb.conf that another process wrote in the
// meantime is opened afresh, and a change that a rebuild from the older smb.conf lost is
// stored again.
class ChangeBatch {
public:
    ChangeBatch() = default;
    ~ChangeBatch();
    ChangeBatch(const ChangeBatch &) = delete;
    ChangeBatch &operator=(const ChangeBatch &) = delete;

    // Under the share lock (a reader's when exclusive is false): the open database, opened
    // afresh and checked when it or smb.conf changed since the batch last let the lock go.
    // NULL with the error set.
    TARVSHAREDB *Acquire(bool exclusive = true);
    // Before the share lock is let go: the stored pages written, the files' state noted.
    void Release();
    // The database opened afresh under the share lock.
    TARVSHAREDB *Reopen();
    // The stored form of a share before a change stores it (empty when it has none).
    int Before(const char *oldName, std::string *before);
    // A change stored under oldName whose smb.conf rewrite is left to the batch; -1 when it
    // cannot be noted (the caller then rewrites smb.conf itself).
    int Stored(const char *oldName, const std::string &before, const TARVSHARE *after);
    // The last noted change is undone by its caller.
    void Unrecord();
    bool Pending() const { return !changes_.empty(); }
    // smb.conf rewritten when changes are pending: with the database a change holds under
    // the share lock, or taking the lock. 0, or -1 with the error set.
    int FlushLocked(TARVSHAREDB *db);
    int Flush();

private:
    struct FileId {
        bool known = false;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        time_t mtimeSec = 0, ctimeSec = 0;
        long mtimeNsec = 0, ctimeNsec = 0;
        bool Same(const FileId &o) const;
        static FileId Of(const char *path);
    };
    struct Change {
        std::string oldName, oldKey, newKey, before;
        TARVSHARE *after = nullptr;
    };
    void ClearChanges();

    TARVSHAREDB *db_ = nullptr;
    FileId cache_, conf_;
    bool recheck_ = false;  // opened afresh: changes a rebuild lost are still to be stored
    std::vector<Change> changes_;
};

// TARVShareGet, TARVShareSet and TARVShareRecycleStatusSet within a batch (NULL: as they
// are).
int ShareGetIn(ChangeBatch *batch, const char *name, TARVSHARE **ppShare);
int ShareSetIn(ChangeBatch *batch, const char *oldName, TARVSHARE *share, TARVCOPYOPT *copyOpt);
int ShareRecycleStatusSetIn(ChangeBatch *batch, const char *name, int on);

// Closes the database (*db becomes NULL) and, when *locked, lets go of the share lock
// (*locked becomes false). The error record keeps an earlier failure unless the unlock
// fails (TLIB_ERR_UNLOCK then).
void CloseAndUnlock(TARVSHAREDB **db, bool *locked);

// The record deletion of the share delete, replaceable so that tests can make it fail
// (NULL puts TARVShareDBDelete back).
void SetShareDeleteRecordForTests(int (*deleteRecord)(TARVSHAREDB *db, const char *name));

// Share encryption: the helpers of the actions and the key functions.
//
// The salt of the key files' wrapping pass phrases and of exported keys, "$1$" and 8
// characters: those of the setting TARV_SHARE_ENCRYPT_SALT (from the environment, read
// with secure_getenv) when it is set and not empty, else the built-in ones every appliance
// uses. Empty (logged, without the value) when the setting is not 8 salt characters.
// Changing it makes every stored key file and exported key unreadable. Never log it.
std::string ShareEncryptSalt();
// A share name from which key, backup and export paths may be built: the share-name rule
// holds and it is not "." or "..".
bool EncryptNameUsable(const char *name);
// "<key folder>/<share name>" into the request's key file path when that is empty. false
// with 0x0D00 for a name that is not usable, 0x0100 for a path that does not fit.
bool EncryptKeyFileComplete(TARVSHAREENCINFO *req);
// Copies text into a fixed buffer: false (0x0100) when it does not fit.
bool EncryptCopy(char *buf, size_t cb, const std::string &text);
// Runs one of the encryption tools without a shell, with a PATH-only environment, input
// on standard input and a bound: its exit status, or -1 for one that could not be
// started, was killed or ran past the bound (error record set). out may be NULL.
int EncryptToolRun(const std::vector<std::string> &argv, const std::string *input, std::string *out, int timeoutMs);
inline constexpr int kEncryptToolTimeoutMs = 120 * 1000;
// Clears a string that held a pass phrase or key text.
struct WipeOnExit {
    std::string &text;
    ~WipeOnExit()
    {
        if (!text.empty())
            explicit_bzero(text.data(), text.size());
    }
};

// The share of an action: the request's own record, or one read by the request's name,
// which the request points at while this lives and which the action stores back.
class EncryptShare {
public:
    explicit EncryptShare(TARVSHAREENCINFO *req) : req_(req), given_(req->pShare != nullptr) {}
    ~EncryptShare();
    EncryptShare(const EncryptShare &) = delete;
    EncryptShare &operator=(const EncryptShare &) = delete;
    // The request's record, or the share read by its name: false when the read failed
    // (the error record as the lookup set it).
    bool Load();
    // Whether the record was read here (and must be stored back by the action).
    bool WasRead() const { return !given_; }
    TARVSHARE *get() const { return req_->pShare; }

private:
    TARVSHAREENCINFO *req_;
    bool given_;
    TARVSHARE *read_ = nullptr;
};

inline uint32_t GetLe32(const unsigned char *p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline void PutLe32(unsigned char *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The share database on the library's one cache engine (bdb/indexed_cache.h).
const tarv::bdbcache::IndexedCache<TARVSHAREDB> &Cache();

}  // namespace tarv::share

#endif

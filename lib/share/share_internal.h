// Helpers shared by the share module.
#ifndef TARV_LIB_SHARE_INTERNAL_H
#define TARV_LIB_SHARE_INTERNAL_H

#include <cstdint>
#include <string>

#include "tarv/group.h"
#include "tarv/share.h"
#include "tarv/user.h"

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
// 0x0200, so that no record is built without its users.
TARVSHARE *ShareAllocFromConfWith(const char *name, TLIBSZHASH *hash, TARVGROUPDB *groupDb, TARVUSERDB *userDb);

// ShareDBSetOne over open account databases; the result -2 means the whole build must
// fail (memory ran out), -1 that the section was left out.
int ShareDBSetOneWith(TARVSHAREDB *db, TLIBSZLIST *list, TLIBSZHASH *hash, const char *name, int type,
                      TARVGROUPDB *groupDb, TARVUSERDB *userDb);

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

// The record deletion of the share delete, replaceable so that tests can make it fail
// (NULL puts TARVShareDBDelete back).
void SetShareDeleteRecordForTests(int (*deleteRecord)(TARVSHAREDB *db, const char *name));

inline uint32_t GetLe32(const unsigned char *p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline void PutLe32(unsigned char *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace tarv::share

#endif

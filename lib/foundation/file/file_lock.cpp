/*
 * Takes a set of named locks for the process, all or none, as flocks on files in the lock
 * directory. TLIBCFileLock splits its argument into a mask of rows and an flock operation, then
 * repeats TryOnce until it succeeds, meets a conflict or runs out of attempts. Rows the process
 * already holds are only counted up in g_table. A failed attempt gives back everything it took, so
 * nothing stays held during a pause.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>

#include "file_lock_table.h"
#include "platform/pause.h"
#include "tarv/error.h"
#include "tarv/lock.h"

namespace tarv::filelock {

// The bits start at 0x10 because the low four carry the flock operation, and the 28 rows use up
// the rest of the 32. Each path must begin with the lock directory, as TLIBCFileLockCheckDir skips
// that prefix by length. Locks are taken in row order, and loops stop at the row with bit 0.
TLIBLOCKENTRY g_table[29] = {
    {nullptr, "/tmp/lock/lock_tarvinfo", 0x800, 0, 0},
    {nullptr, "/tmp/lock/lock_pw", 0x10, 0, 0},
    {nullptr, "/tmp/lock/lock_gr", 0x20, 0, 0},
    {nullptr, "/tmp/lock/lock_rc", 0x80, 0, 0},
    {nullptr, "/tmp/lock/lock_host", 0x100, 0, 0},
    {nullptr, "/tmp/lock/lock_smb", 0x40, 0, 0},
    {nullptr, "/tmp/lock/lock_exports", 0x200, 0, 0},
    {nullptr, "/tmp/lock/lock_nw", 0x400, 0, 0},
    {nullptr, "/tmp/lock/lock_apple", 0x1000, 0, 0},
    {nullptr, "/tmp/lock/lock_snmp", 0x2000, 0, 0},
    {nullptr, "/tmp/lock/lock_win", 0x4000, 0, 0},
    {nullptr, "/tmp/lock/lock_tapebkp", 0x8000, 0, 0},
    {nullptr, "/tmp/lock/lock_connect", 0x10000, 0, 0},
    {nullptr, "/tmp/lock/lock_usbidmap", 0x20000, 0, 0},
    {nullptr, "/tmp/lock/lock_duseruid", 0x40000, 0, 0},
    {nullptr, "/tmp/lock/lock_dusergid", 0x80000, 0, 0},
    {nullptr, "/tmp/lock/lock_fstab", 0x100000, 0, 0},
    {nullptr, "/tmp/lock/lock_hotswap", 0x200000, 0, 0},
    {nullptr, "/tmp/lock/lock_space", 0x400000, 0, 0},
    {nullptr, "/tmp/lock/lock_ttys1", 0x800000, 0, 0},
    {nullptr, "/tmp/lock/lock_srvmgr", 0x1000000, 0, 0},
    {nullptr, "/tmp/lock/lock_tarvmount", 0x2000000, 0, 0},
    {nullptr, "/tmp/lock/lock_lunbkptask", 0x4000000, 0, 0},
    {nullptr, "/tmp/lock/lock_lunbkp_env", 0x8000000, 0, 0},
    {nullptr, "/tmp/lock/lock_pkg", 0x10000000, 0, 0},
    {nullptr, "/tmp/lock/lock_ftp_currlog", 0x20000000, 0, 0},
    {nullptr, "/tmp/lock/lock_sshd_refernce", 0x40000000, 0, 0},
    {nullptr, "/tmp/lock/lock_sftp_currlog", 0x80000000u, 0, 0},
    {nullptr, nullptr, 0, 0, 0},
};

}  // namespace tarv::filelock

namespace {

using tarv::filelock::g_table;
constexpr size_t kRows = sizeof g_table / sizeof g_table[0];

// Never through a link, never blocking on a FIFO someone left there, and never handed
// on to a program the process runs.
FILE *OpenLockFile(const char *path)
{
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // The type is checked on the open descriptor, so the file cannot be exchanged between the
    // check and its use.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    FILE *fp = fdopen(fd, "r");
    // Once fdopen succeeds the stream owns the descriptor, so it is closed here only on failure.
    if (fp == nullptr)
        close(fd);
    return fp;
}

// What one attempt changed, so that a failed attempt can give all of it back.
struct Attempt {
    // A row is marked in one array at most: opened when this attempt opened its file, counted when
    // it only raised the count of a row already held.
    std::array<bool, kRows> opened{};
    std::array<bool, kRows> counted{};

    void Undo()
    {
        for (size_t i = 0; i < kRows; ++i) {
            TLIBLOCKENTRY &row = g_table[i];
            if (opened[i]) {
                // Unlocked explicitly, because closing alone would leave the lock in force while a
                // forked child still has the descriptor.
                flock(fileno(row.fp), LOCK_UN);
                fclose(row.fp);
                tarv::filelock::ClearRow(row);
            } else if (counted[i]) {
                --row.refCount;
            }
        }
    }
};

// kRetry may pass with time. kConflict comes from a lock this process holds itself, so the caller
// gives up at once.
enum class Outcome { kHeld, kRetry, kConflict };

Outcome TryOnce(uint32_t mask, int op)
{
    Attempt attempt;
    uint32_t obtained = 0;
    for (size_t i = 0; g_table[i].bit != 0; ++i) {
        TLIBLOCKENTRY &row = g_table[i];
        if ((mask & row.bit) == 0)
            continue;
        if (row.refCount > 0) {
            // A shared lock cannot be counted as an exclusive one, and upgrading it in
            // place would let another holder slip in between.
            if ((row.heldOp & LOCK_SH) && (op & LOCK_EX)) {
                attempt.Undo();
                return Outcome::kConflict;
            }
            // A shared request on a row held exclusively is counted too, and the row stays
            // exclusive.
            ++row.refCount;
            attempt.counted[i] = true;
            obtained |= row.bit;
            continue;
        }
        FILE *fp = OpenLockFile(row.path);
        // The row's bit stays out of obtained, so the attempt fails after the loop and is
        // repeated.
        if (fp == nullptr)
            continue;
        row.fp = fp;
        row.refCount = 1;
        // Marked before the flock, so that Undo also closes the file whose lock was refused.
        attempt.opened[i] = true;
        // Always without blocking: the attempts and their sleeps are the only wait.
        if (flock(fileno(fp), (op & (LOCK_SH | LOCK_EX)) | LOCK_NB) != 0) {
            attempt.Undo();
            return Outcome::kRetry;
        }
        row.heldOp = op;
        obtained |= row.bit;
    }
    // An empty mask is held at once, with no lock taken.
    if (obtained == mask)
        return Outcome::kHeld;
    attempt.Undo();
    return Outcome::kRetry;
}

}  // namespace

int TLIBCFileLock(int maskOp, int timeoutSec)
{
    // 0x12 splits into mask 0x10, the lock_pw row, and operation 2, which is LOCK_EX.
    const uint32_t mask = static_cast<uint32_t>(maskOp) & ~0xFu;
    const int op = maskOp & 0xF;
    const int kind = op & (LOCK_SH | LOCK_EX | LOCK_UN);
    // Exactly one of shared and exclusive is accepted; both together, or either with LOCK_UN, is
    // refused.
    if (kind != LOCK_SH && kind != LOCK_EX) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (TLIBCFileLockCheckDir() != 0)
        return -1;

    // One attempt for a zero timeout, none for a negative one.
    const int64_t attempts = timeoutSec >= 0 ? static_cast<int64_t>(timeoutSec) * 20 + 1 : 0;
    // A timeout of 2 seconds makes 41 attempts with 40 pauses of 50 ms between them.
    for (int64_t n = 0; n < attempts; ++n) {
        if (n > 0)
            tarv::Pause(std::chrono::milliseconds(50));
        Outcome outcome = TryOnce(mask, op);
        if (outcome == Outcome::kHeld)
            return 0;
        if (outcome == Outcome::kConflict)
            break;
    }
    TLIBC_ERR_SET(TLIB_ERR_LOCK);
    return -1;
}

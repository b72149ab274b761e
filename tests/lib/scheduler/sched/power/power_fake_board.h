// A board control device that records every request with its record's bytes and answers
// the EuP state and the Super I/O register from values the test sets.
#ifndef TARV_TESTS_SCHED_POWER_FAKE_BOARD_H
#define TARV_TESTS_SCHED_POWER_FAKE_BOARD_H

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tarv/platform.h"
#include "tarv/power.h"

namespace powertest {

// A recorded call. The bytes are a copy taken during the call, as the caller's record may be gone
// afterwards; they stay empty for a null argument or a number without a known record.
struct Request {
    unsigned long number;
    std::vector<uint8_t> bytes;
};

struct Board {
    int eupState = 1;
    uint8_t superio = 0;
    bool failAlarm = false;
    std::vector<Request> requests;
    std::vector<uint8_t> superioWritten;
};

// A static inside an inline function is one object for the whole program, so tests and fake calls
// share it.
inline Board &TheBoard()
{
    static Board board;
    return board;
}

inline size_t RecordSize(unsigned long number)
{
    switch (number) {
    case TARV_IOCTL_POWERON_ALARM: return sizeof(TARV_POWERON_ALARM);
    case TARV_IOCTL_BOARD_COMMAND: return sizeof(TARV_BOARD_COMMAND);
    case TARV_IOCTL_SUPERIO_READ:
    case TARV_IOCTL_SUPERIO_WRITE: return sizeof(TARV_SUPERIO_REG);
    default: return 0;
    }
}

// Opening "/dev/null" gives the caller a real descriptor that it can close.
inline int FakeOpen(const char *, int) { return open("/dev/null", O_RDWR | O_CLOEXEC); }

inline int FakeIoctl(int, unsigned long number, void *arg)
{
    Board &b = TheBoard();
    Request r{number, {}};
    const size_t size = RecordSize(number);
    if (arg != nullptr && size > 0)
        r.bytes.assign(static_cast<uint8_t *>(arg), static_cast<uint8_t *>(arg) + size);
    // Recorded before answering, so refused calls are listed too and a register read shows its
    // record as sent. A register write goes to superioWritten and does not alter what later reads
    // return.
    b.requests.push_back(r);
    switch (number) {
    case TARV_IOCTL_EUP_STATE: return b.eupState;
    case TARV_IOCTL_SUPERIO_READ: static_cast<TARV_SUPERIO_REG *>(arg)->value = b.superio; return 0;
    case TARV_IOCTL_SUPERIO_WRITE: b.superioWritten.push_back(static_cast<TARV_SUPERIO_REG *>(arg)->value); return 0;
    case TARV_IOCTL_POWERON_ALARM:
        if (b.failAlarm) {
            errno = EIO;
            return -1;
        }
        return 0;
    case TARV_IOCTL_BOARD_COMMAND: return 0;
    default: errno = ENOTTY; return -1;
    }
}

inline void InstallBoard()
{
    // Resetting the board first drops the requests and answers left by an earlier test.
    TheBoard() = Board{};
    TARV_PLATFORM p{};
    p.boardOpen = FakeOpen;
    p.boardIoctl = FakeIoctl;
    TARVPlatformSet(&p);
}

inline std::vector<Request> RequestsOf(unsigned long number)
{
    std::vector<Request> out;
    for (const Request &r : TheBoard().requests)
        if (r.number == number)
            out.push_back(r);
    return out;
}

// The request must carry a full alarm record. Copying avoids reading a struct through a byte
// buffer of another type.
inline TARV_POWERON_ALARM AlarmOf(const Request &r)
{
    TARV_POWERON_ALARM a;
    memcpy(&a, r.bytes.data(), sizeof(a));
    return a;
}

inline TARV_BOARD_COMMAND CommandOf(const Request &r)
{
    TARV_BOARD_COMMAND c;
    memcpy(&c, r.bytes.data(), sizeof(c));
    return c;
}

}  // namespace powertest

#endif

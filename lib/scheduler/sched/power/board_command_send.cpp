/*
 * Sends a command to the board by one of two routes. When BoardIsSupportUart2 answers 1, the code
 * is turned into a few characters and written to the serial port; otherwise code and data go
 * through the board device as an ioctl. The serial route carries only the code, so length and data
 * are not used there.
 */
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "common/fd.h"
#include "power_internal.h"
#include "tarv/external.h"

namespace {

std::string UartChars(int code)
{
    switch (code) {
    case 0x4002: return "4";
    case 0x4003: return "5";
    case 0x5100: return "B";
    case 0x5101: return std::string(1, '\x40');
    case 0x5102: return "A";
    case 0x5200: return "8";
    case 0x5201: return ":";
    case 0x5202: return ";";
    case 0x5203: return "7";
    case 0x5204: return "9";
    case 0x5205: return "LA1";
    case 0x5206: return "LA2";
    case 0x5207: return "LA3";
    case 0x5301: return "3";
    case 0x5302: return "2";
    case 0x5400: return "1";
    case 0x5500: return "q";
    case 0x5600: return "p";
    case 0x5700: return "s";
    case 0x5701: return "r";
    case 0x5800: return "u";
    case 0x5801: return "t";
    default: break;
    }
    // Codes without a case of their own may still match by their high byte: 0x0812 gives "8" and
    // 0x1105 gives ";".
    const int high = (code >> 8) & 0xFF;
    if (high == 0x08 || high == 0x10)
        return "8";
    if (high == 0x09 || high == 0x11)
        return ";";
    // Any other code becomes a string of one zero byte, not an empty string, so SendOverUart still
    // writes a byte for it.
    return std::string(1, '\0');
}

int SendOverUart(int code)
{
    // These two codes block the caller for 1.2 or 0.6 seconds before the port is even opened.
    if (code == 0x5301)
        usleep(1200 * 1000);
    else if (code == 0x5302)
        usleep(600 * 1000);
    const std::string chars = UartChars(code);
    tarv::UniqueFd fd(open(TARV_BOARD_UART, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        const int err = errno;
        syslog(LOG_ERR, "open uart2 error, error=(%d)%s", err, strerror(err));
        return -1;
    }
    if (BoardUartLineSet(fd.get()) != 0)
        return -1;
    // A command counts as sent only when every byte of it went out.
    if (!tarv::WriteAll(fd.get(), chars.data(), chars.size())) {
        const int err = errno;
        syslog(LOG_ERR, "write to uart2 error, error=(%d)%s", err, strerror(err));
        return -1;
    }
    return 0;
}

}  // namespace

int TARVBoardCommandSend(int code, int length, const void *pData)
{
    // The order of these checks matters: a negative length without data is an error, while a
    // negative length with data returns 0 and sends nothing.
    if (length != 0 && pData == nullptr)
        return -1;
    if (length < 0)
        return 0;
    if (BoardIsSupportUart2() == 1)
        return SendOverUart(code);
    TARV_BOARD_COMMAND cmd;
    memset(&cmd, 0, sizeof(cmd));
    cmd.code = code;
    cmd.length = length;
    // At most 127 bytes are copied, which leaves the last byte of the buffer for the terminator.
    if (pData != nullptr)
        memcpy(cmd.data, pData, static_cast<size_t>(std::min(length, 127)));
    cmd.data[127] = '\0';
    tarv::UniqueFd fd(TARVBiosOpen());
    if (fd.get() < 0)
        return -1;
    return tarv::sched::BoardIoctl(fd.get(), TARV_IOCTL_BOARD_COMMAND, &cmd);
}

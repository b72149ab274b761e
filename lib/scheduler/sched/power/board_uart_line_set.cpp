/*
 * Sets an open serial port to 9600 baud with eight data bits, no parity, one stop bit and no
 * hardware flow control.
 */
#include <termios.h>

#include <cstring>

#include "power_internal.h"

int BoardUartLineSet(int fd)
{
    if (fd < 0)
        return -1;
    struct termios tio;
    // If the current settings cannot be read, the new ones are built up from zero.
    if (tcgetattr(fd, &tio) != 0)
        memset(&tio, 0, sizeof(tio));
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_lflag = 0;
    (void)tcsetattr(fd, TCSANOW, &tio);
    return 0;
}

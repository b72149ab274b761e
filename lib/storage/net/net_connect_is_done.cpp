#include <poll.h>
#include <sys/socket.h>

#include "tarv/net.h"

int NetConnectIsDone(int sock, short revents)
{
    // A failed connect shows as readable or writable to select, as an error or hang-up
    // to poll: either way its pending error decides.
    if ((revents & (POLLIN | POLLOUT | POLLERR | POLLHUP)) == 0)
        return 0;
    int error = 0;
    socklen_t len = sizeof(error);
    if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
        return 0;
    return error == 0 ? 1 : 0;
}

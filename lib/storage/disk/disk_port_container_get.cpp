/*
 * Maps a port class to its container number, returning 0. Classes without a container, such as
 * boot and iSCSI, give -1, as does a null pointer, and the output is written only on success.
 */
#include "tarv/disk.h"

int DiskPortContainerGet(DISK_PORT_TYPE type, int *pContainer)
{
    int container;
    switch (type) {
    case DISK_PORT_INTERNAL:
        container = DISK_CONTAINER_INTERNAL;
        break;
    case DISK_PORT_ESATA:
        container = DISK_CONTAINER_ESATA;
        break;
    case DISK_PORT_EUNIT:
        container = DISK_CONTAINER_EUNIT;
        break;
    case DISK_PORT_USB:
        container = DISK_CONTAINER_USB;
        break;
    case DISK_PORT_CACHE:
        container = DISK_CONTAINER_CACHE;
        break;
    default:
        return -1;
    }
    if (pContainer == nullptr)
        return -1;
    *pContainer = container;
    return 0;
}

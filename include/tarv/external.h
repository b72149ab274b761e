/* The board control device and the memory figures of the running kernel. */
#ifndef TARV_EXTERNAL_H
#define TARV_EXTERNAL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TARV_BIOS_DEVICE "/dev/tarvbios"

/* Memory figures in KiB as "/proc/meminfo" gives them. */
typedef struct _tag_SYSTEM_MEM_INFO_ {
    uint32_t ulTotal;   /* MemTotal */
    uint32_t ulFree;    /* MemFree */
    uint32_t ulBuffers; /* Buffers */
    uint32_t ulCached;  /* Cached */
} SYSTEM_MEM_INFO;

/* Opens the board control device read-write: the descriptor, or -1 with errno from the
 * open. Its ioctls go through the platform layer's boardIoctl (tarv/platform.h); the
 * caller closes the descriptor. */
int TARVBiosOpen(void);

/* Fills the fields the kernel reports; fields it does not report keep their values.
 * 0, or -1 for a NULL record or when the figures cannot be read. */
int TARVSystemMemInfoGet(SYSTEM_MEM_INFO *pInfo);

#ifdef __cplusplus
}
#endif

#endif

/* The boot device: its partitions, lock and mount. */
#ifndef TARV_BOOT_H
#define TARV_BOOT_H

#ifdef __cplusplus
extern "C" {
#endif

int TARVBootPartitionsExist(void);
/* Mounts the boot partition writable at "/tmp/bootmnt" under the boot-device lock. */
int TARVBootUnlock(void);
/* Unmounts the boot partition and releases the lock; always 0. */
int TARVBootLock(void);

#ifdef __cplusplus
}
#endif

#endif

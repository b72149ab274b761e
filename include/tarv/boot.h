/* The boot device: its partitions, the system-wide lock and the mount at "/tmp/bootmnt". */
#ifndef TARV_BOOT_H
#define TARV_BOOT_H

#ifdef __cplusplus
extern "C" {
#endif

#define TARV_BOOT_SEM_KEY 0x9335808
#define TARV_BOOT_INSTALL_FLAG "/proc/sys/kernel/tarv_install_flag"
#define TARV_BOOT_MOUNT_POINT "/tmp/bootmnt"
#define TARV_BOOT_FACTORY_DEVICE "/dev/tarvboot1"
#define TARV_BOOT_DEVICE "/dev/tarvboot2"

int TARVBootPartitionsExist(void);
int TARVBootSemGet(int *semId);
int TARVBootSemSignal(void);
int TARVBootLockRelease(void);
/* op 1: take the lock, set the install flag, mount device (NULL: the boot partition);
 * 0 mounted, -1 not (everything released again). Any other op: unmount, release, 0. */
int TARVBootMount(const char *device, int op);
/* "Unlock" opens a partition for writing at "/tmp/bootmnt", "lock" closes it again. */
int TARVBootUnlock(void);
int TARVBootLock(void);
int TARVFactoryUnlock(void);
int TARVFactoryLock(void);

#ifdef __cplusplus
}
#endif

#endif

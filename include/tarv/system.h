/* The system patch files: what a normal update keeps on the disk's system partition so
 * that a system moved to other hardware can be rebuilt from it. */
#ifndef TARV_SYSTEM_H
#define TARV_SYSTEM_H

#ifdef __cplusplus
extern "C" {
#endif

#define TARV_SYSTEM_PATCH_FILE_COUNT 10
#define TARV_SYSTEM_PATCH_FILE_NAME_SIZE 64

/* Copies as much of the table of the file names (in the patch directory, one
 * NUL-terminated name per 64-byte slot) as fits in size bytes (at most the whole 640) and
 * sets count to the number of whole slots copied; 0, or -1 for a NULL argument or size 0. */
int TARVSystemPatchFileGet(char *buffer, unsigned size, int *count);

#ifdef __cplusplus
}
#endif

#endif

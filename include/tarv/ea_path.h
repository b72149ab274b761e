/* Where the metadata of a file lives: the "@eaDir" folder beside it. Layout 1 (current):
 * <dir>/@eaDir/<name>@<stream>; layout 0 (old, and the share file-index files):
 * <dir>/@eaDir/<name>/<stream>. Pure path builders: nothing is created. */
#ifndef TARV_EA_PATH_H
#define TARV_EA_PATH_H

#include "tarv/error.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The stream path; in layout 1 a name over 242 bytes is shortened to 242 with a marker
 * character. 0, or -1 (0x0D00; 0xC300 and errno ENAMETOOLONG when it does not fit cbOut
 * or 4096 bytes). */
int EAPath(int layout, const char *szPath, const char *szStream, char *szOut, int cbOut);
/* Layout 0: <dir>/@eaDir/<name>; any other layout: <dir>/@eaDir. 0, or -1 (0x0D00 with
 * errno ENOENT; 0xC300 with ENAMETOOLONG). */
int TARVEADirPath(int layout, const char *szPath, char *szOut, int cbOut);

#ifdef __cplusplus
}
#endif

#endif

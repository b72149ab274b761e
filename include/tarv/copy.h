/* Copies of files and folder trees between volumes, with their DOS attributes, owner,
 * times, ACL and Mac metadata (tarv/ea.h). */
#ifndef TARV_COPY_H
#define TARV_COPY_H

#ifdef __cplusplus
extern "C" {
#endif

/* szOut := szPath with each FAT reserved character of its last component (the double
 * quote, "*", "/", ":", "<", ">", "?", the backslash, "|", line feed and carriage return)
 * replaced by "-": "%s/%s" of the folder part and the new name, so that "/a:b" gives
 * "//a-b". 0, or -1 (0x0D00 for "/" or a relative path; 0xC300 when the result does not
 * fit cbOut: it is never cut). */
int TARVCopyStrReplaceFatReservedChar(const char *szPath, char *szOut, int cbOut);

#ifdef __cplusplus
}
#endif

#endif

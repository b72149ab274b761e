/* Verification of a directory against its checksum manifest "checksum.tarv". */
#ifndef TARV_CHECKSUM_H
#define TARV_CHECKSUM_H

#ifdef __cplusplus
extern "C" {
#endif

#define TARV_CKSUM_MANIFEST "checksum.tarv"
#define TARV_CKSUM_TOOL "/usr/bin/cksum"

/* Result codes are returned, not recorded in the error record. */
#define TARV_CKSUM_ERR_OPEN 0x0900
#define TARV_CKSUM_ERR_READ 0x0A00
#define TARV_CKSUM_ERR_SEEK 0x2600
#define TARV_CKSUM_ERR_STAT 0x2700
#define TARV_CKSUM_ERR_PATH 0x3100
#define TARV_CKSUM_ERR_OFFSET 0x3200
#define TARV_CKSUM_ERR_MISMATCH 0x3800
#define TARV_CKSUM_ERR_TOOL 0x8100

int TARVCksumDirVerify(const char *dir);
int TARVCksumManifestVerify(const char *dir, int requireTrailer);
int TARVCksumFileSampleGet(const char *path, int *offset, int *sum, int *length);
int TARVCksumResultCompare(const char *checksum, const char *length);

#ifdef __cplusplus
}
#endif

#endif

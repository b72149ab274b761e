/* Volume paths: which volume holds a path, and of what kind it is. */
#ifndef TARV_VOLUME_H
#define TARV_VOLUME_H

#ifdef __cplusplus
extern "C" {
#endif

/* The family of a volume path; one bit each so that callers can pass masks. */
typedef enum _tag_VOLUME_KIND_ {
    VOLUME_KIND_INTERNAL = 1,   /* "/volume" and a number */
    VOLUME_KIND_INTERNAL_X = 2, /* "/volumeX" and a number */
    VOLUME_KIND_USB = 4,        /* "/volumeUSB" */
    VOLUME_KIND_SATA = 8,       /* "/volumeSATA" */
} VOLUME_KIND;

typedef struct _tag_VOLUME_PATH_INFO_ {
    char szRootPath[128]; /* "/volume1", "/volumeUSB1/usbshare1-2" ... */
    int kind;             /* VOLUME_KIND */
} VOLUME_PATH_INFO;

typedef struct _tag_VOLUME_NUM_INFO_ {
    int number; /* the number after the prefix, 0 when no digits follow */
    int kind;   /* VOLUME_KIND */
} VOLUME_NUM_INFO;

/*
 * Both parsers look at the text only: they touch no file and do not resolve "..",
 * "." or symbolic links, so "/volume1/../etc" lies on /volume1 for them. Callers that
 * decide access by the answer canonicalise the path first.
 */

/* The root path and kind of the volume that holds path. 0 on success; -1 with 0x0D00
 * for a NULL argument; -1 without touching the error record (nor *out) when the path
 * lies on no volume. */
int TARVVolumePathParse(const char *path, VOLUME_PATH_INFO *out);

/* The number and kind of the volume of a mount path (or of a path below one). 1 when
 * parsed; 0 for a path of no supported form (*out untouched); -1 with 0x0D00 for a
 * NULL argument. */
int TARVVolumeMountPathParse(const char *path, VOLUME_NUM_INFO *out);

#ifdef __cplusplus
}
#endif

#endif

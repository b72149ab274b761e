/* LVM volume groups, logical volumes and physical volumes: the records that carry them
 * through the system, the queries that read them from the LVM tools, and activation. */
#ifndef TARV_LVM_H
#define TARV_LVM_H

#include <stdint.h>

#include "tarv/list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Storage error code: a path not of the expected form. */
#define LVM_ERR_BAD_PATH 0xBE00

/* One logical volume; a singly linked list through next. */
typedef struct _tag_LVM_LV_INFO_ {
    char szName[128];
    char szPath[257];      /* "<VG path>/<LV name>" */
    char szUUID[256];
    char szDmPath[269];    /* "/dev/mapper/<VG name>-<LV name>" */
    char szRefPath[1024];  /* reference path of the volume or LUN it carries */
    int type;              /* space type: 1 volume, 2 iSCSI LUN */
    uint64_t size;         /* bytes */
    struct _tag_LVM_LV_INFO_ *next;
} LVM_LV_INFO;

/* The volume group of a space. Reference-counted: whoever keeps a second pointer raises
 * refCount, and TARVLVMVGInfoFree then only lowers it. */
typedef struct _tag_LVM_VG_INFO_ {
    uint32_t refCount;     /* 0 after allocation */
    char szName[64];       /* "vg1" */
    char szPath[128];      /* "/dev/vg1" */
    char szUUID[256];
    int designedPVs;       /* the number of physical volumes the group is made of */
    uint64_t totalSize;    /* bytes */
    uint64_t freeSize;     /* bytes */
    uint64_t extentSize;   /* bytes */
    int blNormal;          /* 1 normal, 0 crashed */
    TLIBSZLIST *pvList;    /* physical-volume paths; made with the record */
    LVM_LV_INFO *lvList;
} LVM_VG_INFO;

/* A volume group as the tools report it. */
typedef struct _tag_LVM_VG_SB_ {
    char szName[64];
    char szPath[128];      /* "/dev/<name>" */
    char szUUID[256];
    uint64_t size;         /* bytes */
    uint64_t freeSize;     /* bytes */
    uint64_t extentSize;   /* bytes */
    TLIBSZLIST *pvList;    /* physical-volume paths; made with the record */
    LVM_LV_INFO *lvList;   /* name, path, UUID and size set */
} LVM_VG_SB;

typedef struct _tag_LVM_VG_SB_LIST_ {
    LVM_VG_SB *sb;
    struct _tag_LVM_VG_SB_LIST_ *next;
} LVM_VG_SB_LIST;

/* What TARVLVMVGSBListSearch looks for; NULL fields are not compared. */
typedef struct _tag_LVM_VG_SB_FILTER_ {
    const char *szUUID;
    const char *szPVPath;
} LVM_VG_SB_FILTER;

/* A physical volume. */
typedef struct _tag_LVM_PV_SB_ {
    char szPVPath[128];
    char szVGPath[128];    /* "/dev/<VG name>", only for a VG name beginning "vg" */
    char szVGUUID[256];
    int pvCount;           /* physical volumes of its VG */
} LVM_PV_SB;

typedef struct _tag_LVM_PV_SB_LIST_ {
    LVM_PV_SB *pv;
    struct _tag_LVM_PV_SB_LIST_ *next;
} LVM_PV_SB_LIST;

/* A parsed "/dev/vg<N>" or "/dev/vg<N>/<LV name>". */
typedef struct _tag_LVM_VG_PATH_ {
    int number;
    char szVGPath[128];    /* "/dev/vg<N>" */
    char szVGName[64];     /* "vg<N>" */
    char szLVName[257];    /* empty when the path names no LV */
} LVM_VG_PATH;

LVM_VG_INFO *TARVLVMVGInfoAlloc(void);
void TARVLVMVGInfoFree(LVM_VG_INFO *vg);

LVM_LV_INFO *TARVLVMLVInfoAlloc(void);
LVM_LV_INFO *TARVLVMLVInfoListDup(const LVM_LV_INFO *list);
void TARVLVMLVInfoListFree(LVM_LV_INFO *list);
/* Appends lv (its next cleared); returns the record it was linked after, NULL when the
 * list was empty. */
LVM_LV_INFO *TARVLVMLVInfoListAppend(LVM_LV_INFO **pList, LVM_LV_INFO *lv);

LVM_VG_SB *TARVLVMVGSBAlloc(void);
void TARVLVMVGSBFree(LVM_VG_SB *sb);
void TARVLVMVGSBListFree(LVM_VG_SB_LIST *list);
/* 1 and the first record whose UUID equals the filter's or whose PV list holds the
 * filter's PV path; 0 and NULL when none; -1 for a NULL filter or output. */
int TARVLVMVGSBListSearch(LVM_VG_SB_LIST *list, const LVM_VG_SB_FILTER *filter, LVM_VG_SB **found);

/* Every volume group, in the reverse of the tool's order; the number of groups read (0
 * when there is none or LVM is not used here), or -1. */
int TARVLVMVGSBEnum(LVM_VG_SB_LIST **list);
/* The LVs (in the tool's order) and the PV paths of one VG; 0 or -1. */
int TARVLVMVGSBEnumLV(const char *vgPath, LVM_LV_INFO **list);
int TARVLVMVGSBEnumPV(const char *vgPath, TLIBSZLIST **list);

/* Every physical volume, in the reverse of the tool's order; the count or -1. */
int TARVLVMPVSBEnum(LVM_PV_SB_LIST **list);
int TARVLVMPVParseLine(const char *line, LVM_PV_SB *pv);
int TARVLVMPVSBListPush(LVM_PV_SB_LIST **pList, LVM_PV_SB *pv);
void TARVLVMPVSBListFree(LVM_PV_SB_LIST *list);

int TARVLVMLVUUIDGet(const char *lvPath, char *out, int outLen);
/* "/dev/<VG>/<LV>" of the logical volume on a physical volume; 0 or -1. */
int TARVLVMGetLvpath(const char *pvPath, char *out, int outLen);
int TARVLVMIsSupport(void);

int TARVLVMPathParse(const char *path, LVM_VG_PATH *out);

int TARVLVMVGActivate(const char *vgPath);
int TARVLVMVGDeactivate(const char *vgPath);

/* Commands; 0 or -1. */
/* Grows the LV by sizeMB megabytes, or over all free space of its VG for 0; the tool's
 * output in "/var/log/lv_log_expand". */
int TARVLVMLVExpand(const char *vgPath, const char *lvName, uint64_t sizeMB);
int TARVLVMLVRemove(const char *vgPath, const char *lvName);
int TARVLVMPVCreate(const char *devPath);
int TARVLVMPVRemove(const char *devPath);
int TARVLVMPvscan(void);
int TARVLVMVGExpand(const char *vgPath, const char *devPath);
/* vgPath exactly "/dev/vg<N>". */
int TARVLVMVGRemove(const char *vgPath);

/* Compound removals: they go on after a failed step. */
/* The VG, the listed PVs (pvs may be NULL) and the VG's nodes; -1 only for a NULL path. */
int TARVLVMRemove(const char *vgPath, TLIBSZLIST *pvs);
/* The device-mapper nodes "vg<N>-*" and the directory of the VG "/dev/vg<N>". */
void TARVLVMRemoveDev(const char *vgPath);
/* The snapshots of the LV on the PV (unmounted, their mount points removed), the LV, its
 * VG and the PV; 0 also when the PV carries no LV. */
int TARVLVMRmLvpath(const char *pvPath);
/* Every PV left on internal and expansion-unit disks, with its VG, in passes until one
 * removes nothing. */
int TARVLVMPVRemoveAll(void);

#ifdef __cplusplus
}
#endif

/* The owners of these records for C++ callers (tarv/owner.h); C sees none of this. */
#ifdef __cplusplus
#include "tarv/owner.h"
namespace tarv {
using LvmVgSbOwner = Owner<LVM_VG_SB, TARVLVMVGSBFree>;
using LvmVgSbListOwner = Owner<LVM_VG_SB_LIST, TARVLVMVGSBListFree>;
}  /* namespace tarv */
#endif

#endif

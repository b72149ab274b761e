/* The sections of the dynamic-DNS configuration "/etc/ddns.conf", one per provider entry. */
#ifndef TARV_DDNS_H
#define TARV_DDNS_H

#ifdef __cplusplus
extern "C" {
#endif

#define TARV_DDNS_CONF "/etc/ddns.conf"

/* One section name; the field holds the longest header the section reader accepts, so a
 * node names its section whole. */
typedef struct _tag_TARV_DDNS_SECTION_ {
    char name[1024];
    struct _tag_TARV_DDNS_SECTION_ *next;
} TARV_DDNS_SECTION;

/* The section names of a file, the last section first. The number of nodes (0 leaves
 * *pHead as it was), or -1. */
int TARVDDNSEnumSection(const char *path, TARV_DDNS_SECTION **pHead);
void TARVDDNSSectionListFree(TARV_DDNS_SECTION *head);

#ifdef __cplusplus
}
#endif

#endif

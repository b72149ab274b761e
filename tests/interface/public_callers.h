/* Callers of public functions written in C from their documented argument lists. */
#ifndef TARV_TESTS_INTERFACE_PUBLIC_CALLERS_H
#define TARV_TESTS_INTERFACE_PUBLIC_CALLERS_H

#include "tarv/ebox.h"
#include "tarv/share.h"

#ifdef __cplusplus
extern "C" {
#endif

int CallerShareUnpack(const TARVSHAREPACK *pack, TARVSHARE **ppShare);
int CallerEBoxEmid(EBOX_HANDLE *h, char *buf32);
int CallerEBoxUnique(EBOX_HANDLE *h, char *buf32);
int CallerZoneSet(const char *zone);

#ifdef __cplusplus
}
#endif

#endif

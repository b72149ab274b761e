/* Hook scripts: the scripts of an event's directories, admitted by the interface version
 * they report, run before ("--pre") and after ("--post") a change with its details in
 * environment variables. None of these functions changes the caller's error record. */
#ifndef TARV_PLUGIN_H
#define TARV_PLUGIN_H

#include <stdint.h>

#include "tarv/hash.h"
#include "tarv/list.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TARV_PLUGIN_ACTION_PRE  4 /* run the scripts with "--pre" */
#define TARV_PLUGIN_ACTION_POST 5 /* run the scripts with "--post" */

typedef struct _tag_TARVPLUGIN_ {
    int32_t blInit;        /* 1 once TARVPluginInit filled the record */
    TLIBSZLIST *pScripts;  /* full paths of the admitted scripts, in the order found */
    TLIBSZHASH *pArgs;     /* the scripts' environment variables: name to value */
} TARVPLUGIN;

/* Fills the record with the scripts of "/usr/libexec/<event>" and then of
 * "/usr/local/libexec/<event>" that answer "--sdk-mod-ver" with the module's major
 * version and a minor version not above the module's. A missing directory admits
 * none. 0, or -1 (logged) for NULL arguments, a module not known, no memory, or a
 * directory that cannot be listed; the record is then empty. */
int TARVPluginInit(const char *szModule, const char *szEvent, TARVPLUGIN *pPlugin);

/* Sets one environment variable for the scripts. 0, or -1 for a NULL record or hash, a
 * NULL or empty name, a NULL value or a failed set. */
int TARVPluginSetArg(TARVPLUGIN *pPlugin, const char *szName, const char *szValue);
int TARVPluginSetArgInt(TARVPLUGIN *pPlugin, const char *szName, int value);

/* Runs every admitted script, one after the other in a child process, with "--pre"
 * (TARV_PLUGIN_ACTION_PRE) or "--post" (TARV_PLUGIN_ACTION_POST), an environment of the
 * fixed PATH and the set variables only, each for at most 2 seconds.
 * A script's own exit status or overrun is logged, not a failure. 0 (also for a record
 * not initialised), or -1 (logged) for a NULL record, a bad action, or a child that could
 * not be started or did not end with status 0. */
int TARVPluginAction(int action, TARVPLUGIN *pPlugin);

/* Frees the script list and the argument hash and clears the record; 0, or -1 for NULL.
 * Harmless on a record already cleared. */
int TARVPluginExit(TARVPLUGIN *pPlugin);

#ifdef __cplusplus
}
#endif

#endif

/*
 * Stores variables in a hook record, which TARVPluginAction later hands to the scripts as their
 * environment. The record must have been through TARVPluginInit, which allocates the table.
 */
#include <cstdio>

#include "plugin_internal.h"
#include "tarv/error.h"
#include "tarv/hash.h"
#include "tarv/plugin.h"

int TARVPluginSetArg(TARVPLUGIN *pPlugin, const char *szName, const char *szValue)
{
    TARV_PLUGIN_KEEP_CALLER_ERROR();
    if (pPlugin == nullptr || pPlugin->pArgs == nullptr || szName == nullptr || *szName == '\0' ||
        szValue == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return TLIBCSzHashSetValue(&pPlugin->pArgs, szName, szValue) < 0 ? -1 : 0;
}

int TARVPluginSetArgInt(TARVPLUGIN *pPlugin, const char *szName, int value)
{
    // The longest value, "-2147483648", takes 12 bytes with its terminator.
    char text[16];
    snprintf(text, sizeof(text), "%d", value);
    return TARVPluginSetArg(pPlugin, szName, text);
}

#include <cstdio>

#include "updater/updater.h"

int UPDTMessageSet(const char *key, const char *value)
{
    char line[1024];
    // The message is a sentence for the user; one too long for the file is cut.
    snprintf(line, sizeof(line), "%s=\"%s\"", key ? key : "", value ? value : "");
    return UPDTFileWriteLocked(UPDT_MESSAGE_FILE, line, 1);
}

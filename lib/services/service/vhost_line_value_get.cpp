/*
 * Finds the value of a directive line as the text after its last space, or after its last tab when
 * it has no space: "Listen 8080" gives "8080". The result points into line and lasts no longer
 * than that buffer.
 */
#include <cstring>

#include "common/log.h"
#include "service/service_internal.h"

int VHostLineValueGet(char *line, char **pValue)
{
    if (line == nullptr || pValue == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters!!");
        return -1;
    }
    char *sep = strrchr(line, ' ');
    if (sep == nullptr)
        sep = strrchr(line, '\t');
    if (sep == nullptr) {
        TARV_LOG(LOG_ERR, "The line format is wrong!! szLine=%s.", line);
        return -1;
    }
    *pValue = sep + 1;
    return 0;
}

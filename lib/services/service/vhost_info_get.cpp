/*
 * Reads the HTTP and the HTTPS virtual host files and hands back one list, HTTP hosts first, with
 * the total count. If either file fails, the result is -1 and *pList is not written.
 */
#include "common/log.h"
#include "service/service_internal.h"

int TARVVHostInfoGet(TARV_VHOST_INFO **pList)
{
    if (pList == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters!!");
        return -1;
    }
    TARV_VHOST_INFO *http = nullptr;
    TARV_VHOST_INFO *https = nullptr;
    const int nHttp = VHostInfoFileParse(TARV_VHOST_CONF_HTTP, 0, &http);
    if (nHttp < 0)
        return -1;
    const int nHttps = VHostInfoFileParse(TARV_VHOST_CONF_HTTPS, 1, &https);
    if (nHttps < 0) {
        TARVVHostInfoListFree(http);
        return -1;
    }
    // An empty HTTP list is handled here because VHostInfoListConcat refuses null.
    if (http == nullptr)
        http = https;
    else if (https != nullptr)
        VHostInfoListConcat(http, https);
    *pList = http;
    return nHttp + nHttps;
}

/*
 * Fills a PPPoE setting from two files: the interface and user name from the key-value file, the
 * password from the secrets line whose first field is that user. A missing interface is an error,
 * but a missing user, or one without a secrets line, still gives 0 with user and password left
 * empty.
 */
#include <syslog.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "service/service_internal.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/service.h"
#include "tarv/str.h"

int TLIBServicePPPoEConfGet(TLIB_PPPOE_CONF *pConf)
{
    if (pConf == nullptr) {
        syslog(LOG_ERR, "%s (%d) bad parameter PPPoEConf", __FILE_NAME__, __LINE__);
        return -1;
    }
    std::memset(pConf, 0, sizeof *pConf);
    if (TLIBCFileGetKeyValue(TLIB_PPPOE_CONF_FILE, "ETH", pConf->szEth, sizeof pConf->szEth, 0) <= 0) {
        TARV_LOG(LOG_ERR, "Failed to get PPPoE ETH setting." TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    char user[256] = "";
    if (TLIBCFileGetKeyValue(TLIB_PPPOE_CONF_FILE, "USER", user, sizeof user, 0) <= 0 || user[0] == '\0')
        return 0;
    tarv::FilePtr fp(fopen(TLIB_PPPOE_SECRETS_FILE, "re"));
    if (!fp) {
        syslog(LOG_ERR, "%s (%d) Failed to open %s", __FILE_NAME__, __LINE__, TLIB_PPPOE_SECRETS_FILE);
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    char line[512];
    while (fgets(line, sizeof line, fp.get()) != nullptr) {
        if (line[0] == '#')
            continue;
        char *cursor = line;
        char *field = TLIBCStrTokR(&cursor, " *");
        if (field == nullptr)
            continue;
        char name[512];
        // The token ends at a space or "*", so a tab before the "*" is still on it until this
        // trim.
        TLIBCStrTrimSpace(field, name);
        // The name is compared in its escaped form: USER a\#b matches a\#b here, and the loop
        // below then gives a#b to the caller.
        if (std::strcmp(name, user) != 0)
            continue;
        std::string plain;
        for (const char *p = name; *p != '\0'; ++p) {
            if (p[0] == '\\' && p[1] == '#')
                continue;
            plain += *p;
        }
        tarv::service::CopyCut(pConf->szUser, plain);
        if (cursor != nullptr) {
            char rest[512];
            TLIBCStrTrimSpace(cursor, rest);
            tarv::service::CopyCut(pConf->szPassword, rest);
        }
        break;
    }
    return 0;
}

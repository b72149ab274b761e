/*
 * Reads one service definition file into a record and pushes it at the front of *pList. The
 * section names are listed first; [global] fills the record's own fields, and the other sections
 * with a valid name are read into its section list. The file counts only when at least one service
 * section could be read, and on failure *pList stays unchanged.
 */
#include <cstdlib>
#include <cstring>

#include "common/guard.h"
#include "common/log.h"
#include "service/service_internal.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/hash.h"
#include "tarv/list.h"

using tarv::service::CopyCut;
using tarv::service::IsServiceId;

namespace {

// A [global] section that is empty or cannot be read is logged and otherwise ignored: the record
// keeps its zeroed fields and the file can still be accepted.
void ReadGlobal(const char *path, TARV_SERVICE_CONF *conf)
{
    tarv::HashOwner hash(TLIBCSzHashAlloc(1024));
    const int pairs = hash.p != nullptr ? TLIBCFileGetSection(path, "global", hash.addr()) : -1;
    if (pairs <= 0) {
        TARV_LOG(LOG_ERR, "Failed to TLIBCFileGetSection, file: %s, section name: global, nHashRecords: %d, tarverr=" TLIBC_ERR_FMT,
                 path, pairs, TLIBC_ERR_ARGS);
        return;
    }
    const char *version = TLIBCSzHashGetValue(hash.p, "version");
    // A readable [global] without a version key means version 1, while a file without [global]
    // keeps the 0 from calloc. atoi stops at the first non-digit, so "2.1" gives 2.
    conf->version = version != nullptr ? atoi(version) : 1;
    if (const char *v = TLIBCSzHashGetValue(hash.p, "support_key"))
        CopyCut(conf->supportKey, v);
    if (const char *v = TLIBCSzHashGetValue(hash.p, "run_key"))
        CopyCut(conf->runKey, v);
}

}  // namespace

int TLIBServiceConfGet(const char *path, TARV_SERVICE_CONF **pList)
{
    if (!TLIBC_CHECK_ARG(nullptr != path) || !TLIBC_CHECK_ARG(nullptr != pList))
        return -1;
    tarv::ListOwner names(TLIBCSzListAlloc(1024));
    if (names.p == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to TLIBCSzListAlloc, tarverr=" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    auto *conf = static_cast<TARV_SERVICE_CONF *>(calloc(1, sizeof(TARV_SERVICE_CONF)));
    if (conf == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        TARV_LOG(LOG_ERR, "Failed to allocate for service, tarverr=" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    // From here on each early return frees the record together with the sections read so far.
    tarv::ServiceConfListOwner guard(conf);

    const int count = TLIBCFileEnumSection(path, names.addr());
    if (count < 1) {
        TARV_LOG(LOG_ERR, "Failed to TLIBCFileEnumSection %s(ret: %d) or 0 section, tarverr=" TLIBC_ERR_FMT, path, count,
                 TLIBC_ERR_ARGS);
        return -1;
    }
    // The name matters only when it is the sole one: a single service section is enough, a single
    // [global] is not.
    const char *only = count == 1 ? TLIBCSzListGet(names.p, 0) : nullptr;
    if (only != nullptr && strcmp(only, "global") == 0) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        TARV_LOG(LOG_ERR,
                 "Configure file format error! (file: %s) Only [global] section, you should add at least one service "
                 "section in the file. tarverr=" TLIBC_ERR_FMT,
                 path, TLIBC_ERR_ARGS);
        return -1;
    }
    int read = 0;
    for (int i = 0; i < count; ++i) {
        const char *name = TLIBCSzListGet(names.p, i);
        // A bad name costs only its own section: [web-1] is read, while [my app] is logged and
        // skipped because of the space. The emptiness test is needed because IsServiceId accepts
        // an empty name.
        if (name == nullptr || *name == '\0' || !IsServiceId(name)) {
            if (name == nullptr || *name == '\0')
                TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            TARV_LOG(LOG_ERR,
                     "Section name format error (File: %s, Section Name: [%s])! It can not be empty, and just can "
                     "composed of a~z, 0~9, `-`, '_', tarverr=" TLIBC_ERR_FMT,
                     path, name != nullptr ? name : "", TLIBC_ERR_ARGS);
            continue;
        }
        if (strcmp(name, "global") == 0) {
            ReadGlobal(path, conf);
            continue;
        }
        // A section that fails to read is not counted, and the loop goes on with the next one.
        if (TLIBServiceConfSectionGet(path, name, &conf->sections) == 0)
            ++read;
    }
    if (read == 0) {
        TARV_LOG(LOG_ERR, "Get service section fail. (file: %s), tarverr=" TLIBC_ERR_FMT, path, TLIBC_ERR_ARGS);
        return -1;
    }
    // The guard must let go before the record joins the caller's list, or it would free a linked
    // record on return.
    guard.release();
    conf->next = *pList;
    *pList = conf;
    return 0;
}

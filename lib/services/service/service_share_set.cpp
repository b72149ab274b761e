/*
 * Maps a share name to its service id through a fixed table and hands that id to
 * ServiceShareSetByID. A name not in the table gives -1 with nothing changed; case counts, so
 * "Web" is not "web".
 */
#include <cstring>

#include "service/service_internal.h"
#include "tarv/error.h"

namespace {

struct ShareId {
    const char *name;
    int id;
};

// Names are matched exactly; the end entry carries the id past the last service.
constexpr ShareId kShareIds[] = {
    {"web", SERV_SHARE_ID_WEB},        {"photo", SERV_SHARE_ID_PHOTO},   {"NetStash", SERV_SHARE_ID_NETBKP},
    {"download", SERV_SHARE_ID_DOWNLOAD}, {"video", SERV_SHARE_ID_VIDEO}, {"music", SERV_SHARE_ID_MUSIC},
    {"mysql", SERV_SHARE_ID_MYSQL},    {"printer", SERV_SHARE_ID_PRINTER}, {"camwatch", SERV_SHARE_ID_CAMWATCH},
    {"homes", SERV_SHARE_ID_HOMES},    {"pgsql", SERV_SHARE_ID_PGSQL},   {nullptr, TARV_SERVICE_ID_MAX + 1},
};

}  // namespace

int TARVServiceShareSet(const char *szShareName)
{
    if (!TLIBC_CHECK_ARG(((void *)0) != szShareName))
        return -1;
    int id = TARV_SERVICE_ID_MAX + 1;
    for (const ShareId &row : kShareIds) {
        // The null test must come before strcmp, and the null entry must stay last, since the
        // search stops there.
        if (row.name == nullptr || strcmp(row.name, szShareName) == 0) {
            id = row.id;
            break;
        }
    }
    if (id > TARV_SERVICE_ID_MAX)
        return -1;
    return ServiceShareSetByID(id);
}

// What the service functions share.
#ifndef TARV_LIB_SERVICE_INTERNAL_H
#define TARV_LIB_SERVICE_INTERNAL_H

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/guard.h"
#include "tarv/service.h"
#include "tarv/service_link.h"

// The per-directory step of TLIBServiceConfEnum: the number of files read, or -1 with
// 0x2A00 when the directory cannot be listed.
int ServiceConfDirEnum(TARV_SERVICE_CONF **pList, const char *dir);
// Copies a port list node by node, in order, into *pCopy; 0, or -1 with 0x0200 and
// *pCopy left alone.
int ServiceComposePortListCopy(TARV_SERVICE_CONF_PORT **pCopy, const TARV_SERVICE_CONF_PORT *list);

// The steps of the backup functions. PathCopy copies (move 0: "cp -rf") or moves ("mv -f")
// a folder or regular file over target, which is removed first; PathRemove removes a folder
// or regular file ("rm -rf"; nothing there is no failure). 0, or -1 with the error record set;
// a program that did not exit with 0 has failed.
int ServiceConfPathCopy(const char *source, const char *target, int move);
int ServiceConfPathRemove(const char *path);

// The virtual-host readers' steps.
int VHostInfoFileParse(const char *path, int kind, TARV_VHOST_INFO **pList);
int VHostLineValueGet(char *line, char **pValue);
TARV_VHOST_INFO *VHostInfoAlloc(void);
void VHostInfoFree(TARV_VHOST_INFO *host);
namespace tarv {
using VHostInfoOwner = Owner<TARV_VHOST_INFO, VHostInfoFree>;
}
int VHostInfoListAppend(TARV_VHOST_INFO **pList, TARV_VHOST_INFO *host);
int VHostInfoListConcat(TARV_VHOST_INFO *first, TARV_VHOST_INFO *second);

// The service-volume steps. DataSearchAllVolumes: the first volume of the list (NULL:
// every volume of the kinds) that is mounted, writable, of a kind of volumeKinds, of a
// file system outside excludedFs and on which "<mount path>/<folder>" is a directory; 1
// (its mount path in szVolume), 0 none, -1. DecideFromList: TARVServiceNewVolumeDecide over
// the list. SpaceIsUsable: 1 when an internal volume's space may hold service data
// ("supportraidcross", or a first space of the head unit only), and for every other
// volume; else 0. ShareSetByID: TARVServiceShareSet of a table id.
struct _tag_TARVVOLINFOLIST_;
int ServiceDataSearchAllVolumes(const struct _tag_TARVVOLINFOLIST_ *pList, const char *szFolder, char *szVolume,
                                int cbVolume, int volumeKinds, int excludedFs);
int ServiceNewVolumeDecideFromList(const struct _tag_TARVVOLINFOLIST_ *pList, const TARV_SERVICE_SETTING *pSetting,
                                   char *szVolume, int cbVolume);
int ServiceVolumeSpaceIsUsable(const struct _tag_TARVVOLINFOLIST_ *pVolume);
int ServiceShareSetByID(int id);

// The firewall's hook: a listed service for each service section of the definition files,
// each pushed at the front of *pList, files and sections in their order. The number pushed.
struct _tag_TARV_FW_SERVICE_;
int ServiceFirewallServicesPush(struct _tag_TARV_FW_SERVICE_ **pList);
// Its step: a definition's port list as the port strings ("%d", "%d-%d" of a range as
// written; other kinds left out) and protocol (the last item's) of one side of an entry,
// replacing what the side held. 0, or -1 for a NULL list or side.
struct _tag_TARV_FW_PORT_SIDE_;
int FirewallPortListFromConf(const TARV_SERVICE_CONF_PORT *ports, struct _tag_TARV_FW_PORT_SIDE_ *side);

namespace tarv::service {

struct ProtocolRow {
    const char *name;
    int bit;
};
inline constexpr ProtocolRow kProtocols[] = {{"tcp", TARV_SERVICE_PROTO_TCP}, {"udp", TARV_SERVICE_PROTO_UDP}};
inline constexpr int kProtocolRows = static_cast<int>(sizeof(kProtocols) / sizeof(kProtocols[0]));

// Copies text into a fixed field, cut to the field's size less the terminator.
template <size_t N>
void CopyCut(char (&field)[N], std::string_view text)
{
    const size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// The text of a fixed field of a caller's record, which need not be terminated.
template <size_t N>
std::string_view FieldText(const char (&field)[N])
{
    return std::string_view(field, strnlen(field, N));
}

// The value of a run of leading decimal digits (0 for none), held at INT32_MAX once it
// grows past it, so that no text can wrap into a small port number.
int LeadingNumber(const char *text);

// Letters, digits, "-", "_" and ".": nothing else may name a service (an empty text passes:
// callers check for it first).
bool IsServiceId(const char *name);

// A configuration a request's backup touches and its working copy "<path>.tmp.<pid>".
struct WorkingCopy {
    std::string path;
    std::string copy;
};
// The copies the request selects, in the order they are made: a services.d folder (registry
// flag 4 with directory 1 or 2), "/etc/firewall" (flag 1), the port-forwarding rule file
// (flag 2). False with 0x0D00 for a request the backup functions refuse.
bool SelectedWorkingCopies(const TARV_SERVICE_CONF_SET_PARAM *param, std::vector<WorkingCopy> &out);


// The processes of the "/bin/ps -Iwww" listing whose program is name: the first word of
// the command, or its last path component, equals name exactly, so that "ftpd" does not
// count a "tftpd" or an "sftpd". Their number, or -1 when the listing cannot be read.
int CountProcessesNamed(const char *name);

// The text with a backslash before every character a basic regular expression acts on, so
// that the process queries, which hand their name to grep, match it literally.
std::string GrepLiteral(std::string_view text);

}  // namespace tarv::service

#endif

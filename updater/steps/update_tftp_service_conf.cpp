// Describes UDP port 69 as a firewall service and stores it in a service definition file. The data
// is built in stages: a port entry becomes a port list, the list goes into a section, the section
// becomes a section list, and that list is written. The owner objects hold both lists until the
// function returns.
#define TARV_SOURCE_NAME "updater_lib"

#include <errno.h>
#include <sys/stat.h>
#include <syslog.h>

#include <cstring>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/service.h"
#include "updater/config_steps.h"

namespace {

constexpr char kServicesDir[] = "/usr/tarv/etc/services.d/";

}  // namespace

// The firewall learns the TFTP service (69/udp) from the system's service definitions.
int UpdateTftpServiceConf(void)
{
    // The chmod follows mkdir because the umask can take bits away: with 077, mode 0755 would come
    // out as 0700. A folder that already exists keeps its mode. A failure is only logged, and the
    // write at the end decides the result.
    struct stat st;
    // Root reads and trusts the definitions in this folder: only root may write there.
    if (stat(kServicesDir, &st) != 0 && (mkdir(kServicesDir, 0755) != 0 || chmod(kServicesDir, 0755) != 0))
        TARV_LOG(LOG_ERR, "failed to mkdir %s", kServicesDir);

    TARV_SERVICE_CONF_PORT port{};
    port.direction = TARV_SERVICE_PORT_DST;
    port.kind = TARV_SERVICE_PORT_SINGLE;
    port.protocol = TARV_SERVICE_PROTO_UDP;
    // The kind is a single port, so no end of a range is set.
    port.first = 69;
    tarv::ServicePortListOwner ports;
    if (TLIBServiceComposePortInfo(&port, tarv::Addr(ports)) < 0)
        return -1;

    TARV_SERVICE_CONF_SECTION section{};
    strcpy(section.id, "TFTP");
    strcpy(section.titleSection, "firewall");
    strcpy(section.titleKey, "firewall_service_opt_tftp");
    strcpy(section.title, "TFTP");
    strcpy(section.descSection, "firewall");
    strcpy(section.descKey, "firewall_service_desc_tftp");
    strcpy(section.desc, "TFTP");
    section.portForward = 1;
    // The section only borrows this pointer; ports still owns the list and must outlive the use of
    // section.
    section.dstPorts = ports.get();
    tarv::ServiceSectionListOwner sections;
    if (TLIBServiceComposeSectionInfo(&section, tarv::Addr(sections)) < 0)
        return -1;

    TARV_SERVICE_CONF_SET_PARAM param{};
    param.restartKind = TARV_SERVICE_RESTART_NONE;
    param.restartFlags = TARV_SERVICE_RESTART_FIREWALL;
    param.action = TARV_SERVICE_ACTION_WRITE;
    param.registryFlags = TARV_SERVICE_REG_SERVICES_D;
    strcpy(param.file, "tarv_tftpsys.sc");
    strcpy(param.section, "TFTP");
    param.directory = TARV_SERVICE_DIR_SYSTEM;
    if (TLIBServiceConfSectionSet(&param, sections.get()) < 0) {
        TARV_LOG(LOG_ERR, "set section fail! (%s, %s)\n", param.file, strerror(errno));
        return -1;
    }
    return 0;
}

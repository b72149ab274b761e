/*
 * Holds the built-in services that TARVFirewallServiceEnum turns into list entries. Each row gives
 * its ports as fixed text or as a callback that reads them when the list is built, so a changed
 * setting shows up at the next enumeration. The row with a null id ends the walk and must stay
 * last. Ids are what SYS: rules store, so renaming one makes existing rules lose that service when
 * they are read.
 */
#include "firewall/firewall_internal.h"

namespace {

// The leading 0 marks the side as absent, so BuiltInEntry skips it. Using a side without ports but
// marked present would drop the whole row.
constexpr TARV_FW_SERVICE_DEF_SIDE kNone = {0, 0, nullptr, nullptr};

// For ports known in advance. The text goes through FirewallPortTextToList, which takes digits and
// commas: 111,2049,892 becomes three entries, while a range or a space would make the row
// disappear from the list.
constexpr TARV_FW_SERVICE_DEF_SIDE Ports(int protocol, const char *text)
{
    return {1, protocol, text, nullptr};
}

// For ports that depend on settings, or for ranges, which the fixed text cannot express; the mfp
// row gets its range this way.
constexpr TARV_FW_SERVICE_DEF_SIDE Callback(int protocol, TARV_FW_PORT_CALLBACK callback)
{
    // The text must stay null here, because RowSide looks at it first and would never reach the
    // callback.
    return {1, protocol, nullptr, callback};
}

// Short names for the protocol values, to keep the rows readable. The value applies to a whole
// side, so a service needing different protocols for different ports has to split them, as cifs
// does with UDP 137 as source and TCP ports as destination.
constexpr int kTcp = TARV_FW_PROTO_TCP;
constexpr int kUdp = TARV_FW_PROTO_UDP;
// Covers both protocols with one row, as nfs does for its three ports.
constexpr int kBoth = TARV_FW_PROTO_BOTH;

}  // namespace

// Rows: id, support key, default supported, port_forward, desc section and key, title
// section and key, source, destination.
const TARV_FW_SERVICE_DEF kFirewallServiceTable[] = {
    {"telnet", nullptr, 1, 1, "firewall", "firewall_service_desc_telnet", "firewall", "firewall_service_opt_telnet",
     kNone, Ports(kTcp, "23")},
    {"ssh", nullptr, 1, 1, "firewall", "firewall_service_desc_ssh", "firewall", "firewall_service_opt_ssh", kNone,
     Ports(kTcp, "22")},
    {"xvm", nullptr, 1, 1, "firewall", "firewall_service_desc_vxm_http", "firewall",
     "firewall_service_opt_vxm_http", kNone, Callback(kTcp, FirewallAdminPortGet)},
    {"xvm_https", nullptr, 1, 1, "firewall", "firewall_service_desc_vxm_https", "firewall",
     "firewall_service_opt_vxm_https", kNone, Callback(kTcp, FirewallSecureAdminPortGet)},
    {"mysql", "supportmysql", 1, 0, "firewall", "firewall_service_desc_mysql", "firewall",
     "firewall_service_opt_mysql", kNone, Ports(kTcp, "3306")},
    {"netbkp", "netbkp", 1, 1, "firewall", "firewall_service_desc_netbkp", "firewall", "firewall_service_opt_netbkp",
     kNone, Ports(kTcp, "873")},
    {"ups_server", "supportups", 1, 0, "firewall", "firewall_service_desc_ups", "tree", "leaf_ups", kNone,
     Ports(kTcp, "3493")},
    {"findhostd", nullptr, 1, 0, "firewall", "firewall_service_desc_findhostd", "firewall",
     "firewall_service_opt_findhostd", kNone, Ports(kUdp, "1234,9997,9998,9999")},
    {"http", nullptr, 1, 1, "firewall", "firewall_service_desc_http", "firewall", "firewall_service_opt_http", kNone,
     Ports(kTcp, "80")},
    {"https", nullptr, 1, 1, "firewall", "firewall_service_desc_http", "firewall", "firewall_service_opt_https",
     kNone, Ports(kTcp, "443")},
    {"http_extra", nullptr, 1, 1, "firewall", "firewall_service_desc_http", "firewall",
     "firewall_service_opt_http_extra", kNone, Callback(kTcp, FirewallHttpExtraPortGet)},
    {"webdav_http", nullptr, 1, 1, "tree", "leaf_webdav", "tree", "leaf_webdav", kNone,
     Callback(kTcp, FirewallWebDavPortGet)},
    {"webdavs_https", nullptr, 1, 1, "tree", "leaf_webdav", "firewall", "firewall_service_opt_https", kNone,
     Callback(kTcp, FirewallSecureWebDavPortGet)},
    {"nfs", "supportNFS", 1, 1, "firewall", "firewall_service_desc_nfs", "tree", "leaf_nfs", kNone,
     Ports(kBoth, "111,2049,892")},
    {"cifs", nullptr, 1, 1, "firewall", "firewall_service_desc_smb", "firewall", "firewall_service_opt_smb",
     Ports(kUdp, "137"), Ports(kTcp, "137,138,139,445")},
    {"afp", nullptr, 1, 1, "firewall", "firewall_service_desc_afp", "network", "apple_subject", kNone,
     Ports(kTcp, "548")},
    {"ftp", nullptr, 1, 1, "firewall", "firewall_service_desc_ftp", "tree", "leaf_ftp", kNone,
     Callback(kTcp, FirewallFtpPortGet)},
    {"snmp", nullptr, 1, 0, "firewall", "firewall_service_desc_snmp", "tree", "leaf_snmp", kNone,
     Ports(kUdp, "161")},
    {"camwatch_ipcam", nullptr, 1, 0, "firewall", "firewall_service_desc_upnp_msearch", "firewall",
     "firewall_service_opt_upnp_msearch", kNone, Callback(kUdp, FirewallCamwatchIpcamPortGet)},
    {"mfp", "supportMFP", 1, 0, "firewall", "firewall_service_desc_mfp", "firewall", "firewall_service_opt_mfp",
     kNone, Callback(kTcp, FirewallMfpPortGet)},
    {"iscsitrg", "support_iscsi_target", 1, 1, "tree", "leaf_iscsitrg", "tree", "leaf_iscsitrg", kNone,
     Ports(kTcp, "3260,3261")},
    // Its desc and title keys are the other way round from the other rows: the stored
    // user-interface strings are keyed so.
    {"bonjour", nullptr, 1, 0, "firewall", "firewall_service_opt_bonjour", "firewall",
     "firewall_service_desc_bonjour", kNone, Ports(kUdp, "5353")},
    {"video_device", "supportvideodevice", 1, 0, "firewall", "firewall_service_desc_video_device", "firewall",
     "firewall_service_opt_video_device", kNone, Ports(kUdp, "19999")},
    {"lpr", nullptr, 1, 0, "firewall", "firewall_service_desc_lpr", "firewall", "firewall_service_opt_lpr", kNone,
     Ports(kTcp, "515")},
    {"ipp", nullptr, 1, 0, "firewall", "firewall_service_desc_ipp", "firewall", "firewall_service_opt_ipp", kNone,
     Ports(kTcp, "631")},
    {nullptr, nullptr, 0, 0, "", "", "", "", kNone, kNone},
};

/* The service settings the configuration upgrade rewrites. */
#ifndef UPDATER_SERVICE_CONF_PATHS_H
#define UPDATER_SERVICE_CONF_PATHS_H

#define UPDT_SMS_CONF     "/usr/tarv/etc/tarvsms.conf"
#define UPDT_SMS_SECTION  "tarvsms"
#define UPDT_SNMPD_CONF   "/usr/tarv/etc/snmpd.conf"
/* The word of the SNMP daemon's read-only community for requests from the system itself;
 * unset or empty it is UPDT_SNMP_COMMUNITY_DEFAULT. A word without blanks or control
 * characters. */
#define UPDT_SNMP_COMMUNITY_SETTING "TARV_SNMP_LOCAL_COMMUNITY"
#define UPDT_SNMP_COMMUNITY_DEFAULT "pelk"

#endif

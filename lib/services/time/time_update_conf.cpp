/*
 * Passes the key and its new line to the shared line updater for the NTP configuration file and
 * returns its result unchanged.
 */
#include "crontab/line_update.h"
#include "tarv/time.h"

int TARVNtpConfUpdate(const char *key, const char *newLine)
{
    return tarv::crontab::UpdateKeyLine(TARV_NTP_CONF, key, newLine, {__FILE_NAME__, "ntp.conf"});
}

#define TARV_SOURCE_NAME "updater_lib"

#include "updater/config_steps.h"

// "max protocol" is no longer set in the Samba files: the factory copy and the live file.
int MigrateCheckSmbMaxProtocol(void)
{
    const int defaults = UpdateSmbConfMaxProtocol("/usr/tarv/etc.defaults/smb.conf");
    const int live = UpdateSmbConfMaxProtocol("/usr/tarv/etc/smb.conf");
    return defaults < 0 || live < 0 ? -1 : 0;
}

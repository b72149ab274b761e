#include "steps/config_step_tables.h"
#include "updater/config_steps.h"

// Table order is run order; the rows are deliberately not sorted by build.
//
// A row may run more than once for the same system: a normal update walks this table
// for phase "all", and the next start-up walks it again, event by event, for the phase
// of each. Build-0 rows run on every configuration upgrade of their phase. Every step
// must therefore leave already-upgraded configuration as it is when it runs again.
const CONFIG_UPDATE_STEP ConfigUpdateStepTable[] = {
    {0, UpdateUnlinkManUtil, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {0, UpdateUnlinkOldPHPConf, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {0, UpdateCrondConf, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {0, UpdateZoneInfo, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {2170, UpdateServerCaCertPath, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {2173, UpdateBkpConf, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {2177, UpdateApacheAltPortConf, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {2178, UpdateEventPassCrypt, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {2198, UpdateSmbPasswdSystemUsers, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {2201, UpdateRemovePackageRcScripts, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {2205, UpdateEventPassCryptSz, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {2205, UpdateSmsPasswdCryptSz, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {2520, UpdateNtpToNtpd, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {2532, UpdateSnmpdCommunity, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {2534, UpdateRecycleBinConf, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {2558, UpdateBackupMailConf, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {2615, UpdateNtpdToNtpClient, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {2615, UpdateDomainDns, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {2636, UpdateDDNSConfHeartbeat, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {3199, UpdateNtpConf, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {3134, UpdateSmartTasksToScheduler, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {3142, UpdateGuestWifiConf, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {3157, UpdateNsswitchConf, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {3174, UpdatePoweroffSchedule, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {3174, UpdateTftpServiceConf, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {3186, UpdateSmbMaxProtocol, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {3187, UpdateBackupSchedToScheduler, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {3202, UpdateBackupSchedCommand, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {3716, UpdateLogConvert, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {3738, UpdateHostnameConf, CONFIG_UPDATE_PHASE_BEFORE_NETWORK_START},
    {3736, UpdateAutoUpdateSchedule, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {3744, UpdateDDNSConfDNSPod, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {3763, UpdateSmsConfOrange, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {3763, UpdateFolderBaseMeta, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {3767, UpdateWarningPercentKeys, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {3768, UpdateIpsecPath, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {3790, UpdateOpenVpnClientPlugin, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {3792, UpdateNfsV4Enable, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {3798, UpdateDDNSPasswdCrypt, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {3816, UpdateLunBkpDestType, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {3827, UpdateProfileReset, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {0, nullptr, CONFIG_UPDATE_PHASE_ALL},
};

// Checks of the stored settings against the model and its factory defaults; they run on
// every configuration upgrade of their phase.
const CONFIG_UPDATE_STEP ConfigMigrateStepTable[] = {
    {0, MigrateSetConfigureToNo, CONFIG_UPDATE_PHASE_BEFORE_SPACE_ASSEMBLE},
    {0, MigrateNoOp, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {0, MigrateCheckInfoMaxLanPort, CONFIG_UPDATE_PHASE_BEFORE_NETWORK_START},
    {0, MigrateCheckDomainConf, CONFIG_UPDATE_PHASE_BEFORE_SPACE_ASSEMBLE},
    {0, MigrateCheckPciWifiConf, CONFIG_UPDATE_PHASE_BEFORE_NETWORK_START},
    {0, MigrateCheckSataDeepSleep, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {0, MigrateCheckSmbMaxProtocol, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {0, MigrateCheckSmbRegisterNic, CONFIG_UPDATE_PHASE_BEFORE_SERVICE_START},
    {0, MigrateTruncateDpkgStatus, CONFIG_UPDATE_PHASE_BEFORE_NETWORK_START},
    {0, nullptr, CONFIG_UPDATE_PHASE_ALL},
};

int MigrateNoOp(void) { return 0; }

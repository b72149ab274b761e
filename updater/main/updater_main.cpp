/*
 * Turns the command line into one of three jobs: a disk check, a configuration upgrade or a normal
 * update. UPDTMain sets the first progress stage and trims the log before writing to it, fills the
 * run record with defaults, and lets ParseOptions overwrite them. What belongs to the run itself
 * goes into UPDT_RUN, while the choice of job and its arguments go into Options. A disk check wins
 * when a configuration upgrade is asked for as well.
 */
#include <getopt.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "libconfigupdate/run_lock.h"
#include "steps/config_step_tables.h"
#include "tarv/boot.h"
#include "updater/config_update.h"
#include "updater/updater.h"

namespace {

// Zero in every field means a normal update with no extras. With -c but no -p, versionFile stays
// empty and is handed on that way.
struct Options {
    int reinstall = 0;
    int decompress = 0;
    int diskCheck = 0;
    int configUpgrade = 0;
    char versionFile[UPDT_VERSION_FILE_SIZE] = {0};
    char event[UPDT_EVENT_SIZE] = {0};
};

void PrintHelp()
{
    puts("Tarvonix VXM system updater");
    puts("updater [-h] [[-g][-v vol][-x]] [[-c before_network_start|before_service_start][-p version file]] [-d vol]");
    puts(" -g: for group update");
    puts(" -c: Do configuration upgrade");
    puts(" -p: version file path for '-c' option ");
    puts(" -v: specify an avaible volume for upgrade task.");
    puts(" -x: decompress hda1.tgz to TarvUpgrade.tar, default to mv hda1.tgz to TarvUpgrade.tar.gz");
    puts(" -d: specify an upd@ter path and check version of system on disk.");
}

// A volume argument is kept to its first 31 characters, as the appliance always did.
void CopyCut(char *dst, size_t size, const char *src)
{
    snprintf(dst, size, "%s", src);
}

// Paths that name what is checked or read must fit whole: a cut path names another file.
bool CopyWhole(char *dst, size_t size, const char *src, int opt)
{
    // The terminating zero needs a byte too, so size - 1 characters is the longest argument
    // accepted: with a 32-byte buffer, 31 fit and 32 are refused.
    if (strlen(src) >= size) {
        TARV_LOG(LOG_ERR, "updater: argument of -%c is too long", opt);
        return false;
    }
    memcpy(dst, src, strlen(src) + 1);
    return true;
}

// Parses the command line; returns -1 to end with status 255, 1 to end with 0 (help).
int ParseOptions(int argc, char **argv, UPDT_RUN &run, Options &opts)
{
    int opt;
    while ((opt = getopt(argc, argv, "hgxv:r:c:p:d:")) != -1) {
        switch (opt) {
        case 'h':
            PrintHelp();
            return 1;
        case 'g':
            run.blGroupUpdate = 1;
            break;
        case 'x':
            opts.decompress = 1;
            break;
        case 'v':
            CopyCut(run.szVolume, sizeof(run.szVolume), optarg);
            break;
        case 'r':
            opts.reinstall = 1;
            // -v, -r and -d all write szVolume, so the last of them on the command line decides
            // the volume.
            CopyCut(run.szVolume, sizeof(run.szVolume), optarg);
            break;
        case 'c':
            opts.configUpgrade = 1;
            if (!CopyWhole(opts.event, sizeof(opts.event), optarg, opt))
                return -1;
            break;
        case 'p':
            if (!CopyWhole(opts.versionFile, sizeof(opts.versionFile), optarg, opt))
                return -1;
            break;
        case 'd':
            opts.diskCheck = 1;
            if (!CopyWhole(run.szVolume, sizeof(run.szVolume), optarg, opt))
                return -1;
            break;
        // getopt returns '?' both for an unknown letter and for an option whose argument is
        // missing, so both end here.
        default:
            TARV_LOG(LOG_ERR, "updater: invalid option [%c]", opt);
            return -1;
        }
    }
    return 0;
}

int RunConfigUpgrade(const Options &opts)
{
    // The lock object lives until the function returns, so its scope covers reading the version
    // information and both table walks.
    updt::ConfigUpgradeLock lock;
    if (!lock.Take())
        return -1;
    CONFIG_UPDATE_INFO info;
    memset(&info, 0, sizeof(info));
    if (TARVConfigUpdateInfoGet(opts.versionFile, opts.event, &info) != 0)
        return -1;
    int updateResult = TARVConfigUpdateStepRun(static_cast<unsigned>(info.build), info.phase,
                                               ConfigUpdateStepTable);
    // The migrate table is walked even when the update table failed; the two results are joined
    // only afterwards, and either one being -1 fails the upgrade.
    int migrateResult = TARVConfigUpdateStepRun(static_cast<unsigned>(info.build), info.phase,
                                                ConfigMigrateStepTable);
    return (updateResult == -1 || migrateResult == -1) ? -1 : 0;
}

}  // namespace

int UPDTMain(int argc, char **argv)
{
    TARVBootPartitionsExist();
    TARV_LOG(LOG_ERR, "Start of the updater...");
    UPDTProgressSet(UPDT_STAGE_ANALYZE, 0);
    UPDTLogTrim();
    UPDTLogWrite("Start of the update...");

    UPDT_RUN run;
    // This must come before ParseOptions: it clears the whole record and would wipe the volume and
    // group flag set by the options.
    UPDTRunInit(&run);
    Options opts;
    int parsed = ParseOptions(argc, argv, run, opts);
    if (parsed != 0)
        return parsed > 0 ? 0 : -1;
    // Operands (those the parser leaves after the options, and everything after "--") name
    // no form of the program: run from a patch directory, such a typo would otherwise start
    // a normal update.
    if (optind < argc) {
        PrintHelp();
        return -1;
    }

    // A missing probe file is what marks a network install: the flag is 1 when access fails and 0
    // when the file is there.
    run.blNetworkInstall = access(UPDT_INSTALLER_PROBE, F_OK) != 0 ? 1 : 0;

    if (opts.diskCheck)
        return UPDTDiskCheck(run.szVolume, run.blNetworkInstall);
    if (opts.configUpgrade)
        return RunConfigUpgrade(opts);
    return UPDTNormalUpdate(&run, argv[0], opts.reinstall, opts.decompress);
}

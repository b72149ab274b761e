/*
 * Sets "admin users" in the [global] section of smb.conf to the domain's administrator groups.
 * Under the Samba file lock, the section is read into a hash, one value is changed and the whole
 * section is written back. The group names come from winbind where possible and are otherwise
 * built from the workgroup name. When security is neither "ads" nor "domain", the value is written
 * empty, which clears earlier groups. After a write the share cache is removed, so that it gets
 * rebuilt from the new file.
 */
#include <sys/file.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/error_keep.h"
#include "common/guard.h"
#include "common/log.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/hash.h"
#include "tarv/lock.h"
#include "tarv/wins.h"
#include "wins_internal.h"

namespace {

constexpr const char *kSmbConf = "/usr/tarv/etc/smb.conf";
constexpr const char *kWinbindPid = "/var/run/winbindd.pid";
constexpr size_t kMaxList = 1030;

// The administrator groups as winbind names them: "@DOM\Domain Admins,@DOM\Enterprise
// Admins"; empty when they cannot be asked for or do not fit.
std::string AdminGroupsFromDomain()
{
    // Without winbindd's pid file there is nobody to ask, and the caller falls back to the
    // workgroup name.
    if (access(kWinbindPid, F_OK) != 0)
        return "";
    char sid[256];
    if (TARVWinDomSidGet(sid, sizeof sid) != 1) {
        TARV_LOG(LOG_DEBUG, "Fail to get domain sid" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return "";
    }
    std::string parts[2];
    // Relative ids appended to the domain's SID, 512 for Domain Admins and 519 for Enterprise
    // Admins: "S-1-5-21-1-2-3" becomes "S-1-5-21-1-2-3-512".
    const char *rids[2] = {"512", "519"};
    for (int i = 0; i < 2; ++i) {
        const std::string groupSid = std::string(sid) + "-" + rids[i];
        char name[1024];
        if (TARVDomainNameGetBySid(groupSid.c_str(), name, sizeof name) != 0) {
            TARV_LOG(LOG_DEBUG, "TARVDomainNameGetBySid(%s) fail", groupSid.c_str());
            // The part stays empty, so one group that resolves still makes a list without the
            // other.
            continue;
        }
        parts[i] = std::string("@") + name;
    }
    if (parts[0].size() + parts[1].size() > kMaxList) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        return "";
    }
    if (!parts[0].empty() && !parts[1].empty())
        return parts[0] + "," + parts[1];
    // At most one part is filled here, so no comma is needed.
    return parts[0] + parts[1];
}

int WriteAdminUsers()
{
    tarv::HashOwner global(TLIBCSzHashAlloc(1024));
    if (global.p == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        TARV_LOG(LOG_ERR, "Failed to alloc hash, (%m)" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    if (TLIBCFileGetSection(kSmbConf, "global", global.addr()) < 0) {
        TARV_LOG(LOG_ERR, "TLIBCFileGetSection(%s, %s) fail (%m)" TLIBC_ERR_FMT, kSmbConf, "global", TLIBC_ERR_ARGS);
        return -1;
    }
    const char *security = TLIBCSzHashGetValue(global.p, "security");
    if (security == nullptr) {
        TARV_LOG(LOG_ERR, "TLIBCSzHashGetValue(security) fail" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    std::string list;
    if (strcmp(security, "ads") == 0 || strcmp(security, "domain") == 0) {
        const char *workgroupValue = TLIBCSzHashGetValue(global.p, "workgroup");
        if (workgroupValue == nullptr) {
            TARV_LOG(LOG_ERR, "TLIBCSzHashGetValue(workgroup) fail" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
            return -1;
        }
        const std::string workgroup = workgroupValue;  // the hash may move below
        list = AdminGroupsFromDomain();
        if (list.empty()) {
            TARV_LOG(LOG_ERR, "Setting admin users fail! force add @%s\\%s,@%s\\%s", workgroup.c_str(),
                     "Enterprise Admins", workgroup.c_str(), "Domain Admins");
            // The fixed text is 35 characters and the NUL makes 36: "CORP" gives 2 * 4 + 36 = 44.
            // The longest workgroup that passes has 497 bytes, as 2 * 497 + 36 = 1030.
            if (2 * workgroup.size() + 36 > kMaxList) {
                TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
                TARV_LOG(LOG_ERR, "TARVGroupGetDefaultDomainAdminGroup fail" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
                return -1;
            }
            list = "@" + workgroup + "\\Enterprise Admins,@" + workgroup + "\\Domain Admins";
        }
    }
    if (TLIBCSzHashSetValue(global.addr(), "admin users", list.c_str()) < 0) {
        TARV_LOG(LOG_ERR, "Fail to TLIBCSzHashSetValue(%s) for %s section in %s" TLIBC_ERR_FMT, "admin users",
                 "global", kSmbConf, TLIBC_ERR_ARGS);
        return -1;
    }
    // Success is 1 here, not 0. The hash holds the section's other keys as well, so they are
    // written back along with the changed one.
    if (TLIBCFileSetSection(kSmbConf, "global", nullptr, global.p, "\t%s=%s\n") != 1) {
        TARV_LOG(LOG_ERR, "Fail to TLIBCFileSetSection(%s, %s) for adding 'admin users'" TLIBC_ERR_FMT, kSmbConf,
                 "global", TLIBC_ERR_ARGS);
        return -1;
    }
    // smb.conf's time has whole seconds: a dump in the same second would leave the share
    // cache looking fresh and write the old [global] back. Without the file the next open
    // rebuilds it from the edited smb.conf.
    if (unlink(tarv::wins::kShareCache) != 0 && errno != ENOENT)
        TARV_LOG(LOG_ERR, "unlink(%s) failed. %m", tarv::wins::kShareCache);
    return 0;
}

}  // namespace

int TARVGroupAddDomainAdminGrp(void)
{
    // The share writers rename smb.conf under this lock: without it one change is lost.
    if (TLIBCFileLock(TLIB_LOCK_SMB | LOCK_EX | LOCK_NB, 5) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_LOCK);
        return -1;
    }
    // WriteAdminUsers has many early returns; with the lock taken and released out here, each of
    // them still reaches the unlock.
    const int rc = WriteAdminUsers();
    // When the write failed, its error is the one to report, so it is kept over the unlock. A
    // failed unlock after a good write reports its own error instead.
    tarv::ErrorKeep keep;
    if (TLIBCFileUnlock(TLIB_LOCK_SMB) != 0 && rc == 0) {
        keep.Dismiss();
        TLIBC_ERR_SET(TLIB_ERR_UNLOCK);
        return -1;
    }
    return rc;
}

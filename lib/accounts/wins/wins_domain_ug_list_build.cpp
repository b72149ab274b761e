#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/fd.h"
#include "common/log.h"
#include "proc/run.h"
#include "proc/tool.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/lock.h"
#include "tarv/unicode.h"
#include "tarv/wins.h"
#include "wins_internal.h"

namespace {

constexpr int kMaxDomains = 2048;
constexpr int kTrustAttempts = 5;

using Words = std::vector<std::string>;

bool Nt4EnumEnabled()
{
    char value[64] = "";
    return TLIBCFileGetKeyValue(TARV_WIN_SMBINFO_CONF, "enable nt4 enum", value, sizeof value, 0) > 0 &&
           strcmp(value, "yes") == 0;
}

// The net words of a mode and type: "ads" or "rpc", then the object.
Words ModeWords(bool ads, int iType)
{
    if (ads)
        return {"ads", iType == 0 ? "user" : "group"};
    if (iType == 0)
        return {"rpc", "user"};
    return {"rpc", "group", "list", "global", "local"};
}

std::string Joined(const Words &words, size_t from)
{
    std::string out;
    for (size_t i = from; i < words.size(); ++i)
        out += (out.empty() ? "" : " ") + words[i];
    return out;
}

// One net run over the temporary list: it counts when it ends with status 0 and leaves a
// non-empty list. The run stays in the build's process group, so a stop of the build
// reaches it.
bool NetFetch(const Words &mode, const Words &rest, const std::string &tmpList, int *status = nullptr,
              const std::string *password = nullptr)
{
    tarv::proc::ToolSpec spec;
    // A password goes through PASSWD, out of the argument vector other users can read.
    if (password != nullptr)
        spec.env = {"PASSWD=" + *password};
    spec.argv = {TARV_WIN_NET};
    spec.argv.insert(spec.argv.end(), mode.begin(), mode.end());
    spec.argv.insert(spec.argv.end(), rest.begin(), rest.end());
    spec.out = tarv::proc::ToolOut::kFile;
    spec.outPath = tmpList;
    spec.keepGroup = true;
    const int st = tarv::proc::RunTool(spec).status;
    if (status != nullptr)
        *status = st;
    return st == 0 && WinFileNonEmptyCheck(tmpList.c_str()) == 0;
}

// The joined domain's list: each DC with the stored account, then with the machine
// account, then both without a DC. The child's exit status: 0 or 1.
int JoinedFetch(int iType, const std::string &tmpList)
{
    const bool ads = TARVWinIsADS() == 1;
    const bool nt4Enum = Nt4EnumEnabled();
    const Words mode = ModeWords(ads && !nt4Enum, iType);
    Words server;
    if (ads && nt4Enum) {
        char realm[256] = "";
        if (TLIBCFileGetKeyValue(TARV_WIN_SMB_CONF, "realm", realm, sizeof realm, 0) > 0 && realm[0] != '\0')
            server = {"-S", realm};
    }
    char dcList[128] = "";
    if (TLIBCFileGetKeyValue(TARV_WIN_SMB_CONF, "password server", dcList, sizeof dcList, 0) < 0)
        dcList[0] = '\0';
    if (!ads) {
        char pdc[16] = "";
        if ((dcList[0] == '\0' || strchr(dcList, '*') != nullptr) && TARVWinGetPDCIP(pdc) == 1)
            snprintf(dcList, sizeof dcList, "%s", pdc);
    } else if (dcList[0] == '\0' && TARVWinIGetKDCIP(dcList, sizeof dcList) != 1) {
        dcList[0] = '\0';
        TARV_LOG(LOG_ERR, "query domain user/group fail using kdc ip=%s", dcList);
    }
    char domain[129] = "", user[1025] = "", pass[1025] = "";
    std::string account, password;
    if (TARVWinGetWbinfoAuthUser(domain, sizeof domain, user, sizeof user, pass, sizeof pass) == 0 &&
        user[0] != '\0') {
        account = user;
        password = pass;
    }
    memset(pass, 0, sizeof pass);
    const std::string modeName = mode[0];
    const std::string object = Joined(mode, 1);

    std::string_view rest(dcList);
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        std::string_view entry = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        entry = entry.substr(0, entry.find(':'));
        if (entry.empty() || entry.size() > 63 || entry.find('*') != std::string_view::npos)
            continue;
        const std::string dc(entry);
        if (!account.empty()) {
            if (NetFetch(mode, {"-S", dc, "-U", account}, tmpList, nullptr, &password))
                return 0;
            TARV_LOG(LOG_ERR, "Failed to get %s %s from DC ip %s with domain admin account.", modeName.c_str(),
                     object.c_str(), dc.c_str());
        }
        if (NetFetch(mode, {"-S", dc, "-P"}, tmpList))
            return 0;
        TARV_LOG(LOG_ERR, "Failed to get %s %s from DC ip %s with machine account.", modeName.c_str(),
                 object.c_str(), dc.c_str());
    }
    if (!account.empty()) {
        Words args = server;
        args.insert(args.end(), {"-U", account});
        if (NetFetch(mode, args, tmpList, nullptr, &password))
            return 0;
        TARV_LOG(LOG_ERR, "Failed to get %s %s with domain admin account.", modeName.c_str(), object.c_str());
    }
    Words args = server;
    args.push_back("-P");
    if (NetFetch(mode, args, tmpList))
        return 0;
    TARV_LOG(LOG_ERR, "Failed to get %s %s with machine account.", modeName.c_str(), object.c_str());
    return 1;
}

// A trusted domain's list, with the machine account against its DNS name.
int TrustFetch(const Words &mode, const std::string &fqdn, const std::string &tmpList)
{
    const std::string command = std::string(TARV_WIN_NET) + " " + Joined(mode, 0) + " -S " + fqdn + " -P";
    for (int attempt = 1; attempt <= kTrustAttempts; ++attempt) {
        int status = -1;
        if (NetFetch(mode, {"-S", fqdn, "-P"}, tmpList, &status))
            return 0;
        if (status != 0)
            TARV_LOG(LOG_ERR, "Failed to system(%s).", command.c_str());
        else
            TARV_LOG(LOG_ERR, "get domain user or group fail, get empty list");
        if (attempt < kTrustAttempts)
            tarv::wins::ListFetchPause(3);
    }
    return 1;
}

// The type's pid file, made whole in one step: the pid is written into a file of our
// own, which is then linked to the name, so that no reader ever sees it empty. A file at
// the name that names no running build goes first. The test and the link run under a
// lock so that two builds never both find the name free. 1 made, 0 another build runs,
// -1 error.
int PidFileCreate(const char *pidFile, struct stat *made)
{
    if (TLIBCFileLockCheckDir() != 0)
        return -1;
    const std::string lockPath = std::string("/tmp/lock/.") + (strrchr(pidFile, '/') + 1) + ".lock";
    tarv::UniqueFd lock(open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    int tries = 0;
    while (flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK || ++tries > 200) {
            TLIBC_ERR_SET(TLIB_ERR_LOCK);
            return -1;
        }
        usleep(50000);
    }
    std::string tmp = std::string(pidFile) + ".XXXXXX";
    tarv::UniqueFd fd(mkstemp(tmp.data()));
    if (!fd) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    const std::string text = std::to_string(getpid()) + "\n";
    int result = -1;
    if (fchmod(fd.get(), 0644) == 0 && tarv::WriteAll(fd.get(), text.data(), text.size()) &&
        fstat(fd.get(), made) == 0) {
        for (int attempt = 0; attempt < 3 && result < 0; ++attempt) {
            if (link(tmp.c_str(), pidFile) == 0) {
                result = 1;
            } else if (errno != EEXIST) {
                break;
            } else if (tarv::wins::ListBuildPid(pidFile) > 0) {
                result = 0;
            } else if (unlink(pidFile) != 0 && errno != ENOENT) {
                break;
            }
        }
    }
    if (result < 0)
        TLIBC_ERR_SET(TLIB_ERR_WRITE);
    unlink(tmp.c_str());
    return result;
}

// Removes the pid file when it is still the one this build made.
void PidFileRemove(const char *pidFile, const struct stat &made)
{
    struct stat st;
    if (lstat(pidFile, &st) == 0 && st.st_dev == made.st_dev && st.st_ino == made.st_ino)
        unlink(pidFile);
}

void WaitChild(pid_t pid)
{
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

int Build(int iType, TLIBSZLIST *list, const tarv::wins::DomainListFiles &files)
{
    char workgroup[128];
    if (TARVWinWorkgroupGet(workgroup, sizeof workgroup) != 0)
        return -1;
    const bool trustEnabled = TARVWinIsEnableTrustDomain() != 0;
    const Words trustMode = ModeWords(TARVWinIsADS() == 1 && !Nt4EnumEnabled(), iType);
    const int count = list->nItem < kMaxDomains ? list->nItem : kMaxDomains;
    std::vector<pid_t> children(static_cast<size_t>(count), -1);
    const std::string pidText = std::to_string(static_cast<unsigned>(getpid()));
    for (int i = 0; i < count; ++i) {
        const char *item = TLIBCSzListGet(list, i);
        if (item == nullptr || item[0] == '\0')
            continue;
        if (!trustEnabled && strcasecmp(item, workgroup) != 0)
            continue;
        char upper[128];
        if (TLIBCUnicodeUTF8StrUpper(item, upper, sizeof upper) < 0)
            continue;
        const std::string tmpList = std::string(files.tmpList) + "." + upper + "." + pidText;
        const bool joined = TARVWinIsJoinedDomain(item) == 1;
        char fqdn[256] = "";
        if (!joined && TARVWinTrustDomainFQDNGet(item, fqdn, sizeof fqdn) != 0)
            continue;
        // Each domain's list is fetched in a child of its own, all at once; the child keeps
        // what the caller has, as a fork would, but for its standard descriptors.
        tarv::proc::RunSpec fetch;
        fetch.body = [&] { return joined ? JoinedFetch(iType, tmpList) : TrustFetch(trustMode, fqdn, tmpList); };
        fetch.plainChild = true;
        fetch.noWait = true;
        fetch.keepSigchld = true;
        const tarv::proc::RunResult started = tarv::proc::Run(fetch);
        if (started.end != tarv::proc::RunEnd::kStarted) {
            errno = started.error;
            TARV_LOG(LOG_ERR, "Failed to fork(). errno=[%d/%m]", errno);
            continue;
        }
        children[static_cast<size_t>(i)] = started.pid;
    }
    // Every child's net runs are bounded, so these waits are too.
    for (int i = 0; i < count; ++i) {
        if (children[static_cast<size_t>(i)] <= 0)
            continue;
        WaitChild(children[static_cast<size_t>(i)]);
        char upper[128];
        if (TLIBCUnicodeUTF8StrUpper(TLIBCSzListGet(list, i), upper, sizeof upper) < 0)
            continue;
        const std::string tmpList = std::string(files.tmpList) + "." + upper + "." + pidText;
        const std::string finalList = std::string(files.list) + "." + upper;
        if (WinFileNonEmptyCheck(tmpList.c_str()) == 0) {
            if (TLIBCFileRename(tmpList.c_str(), finalList.c_str()) != 0)
                TARV_LOG(LOG_ERR, "fail mv %s %s\n", tmpList.c_str(), finalList.c_str());
        } else {
            unlink(tmpList.c_str());
            TLIBCFileTouch(finalList.c_str());  // leaves a list that exists as it is
        }
    }
    if (TARVWinBuildDomainDB(iType) != 0) {
        TARV_LOG(LOG_ERR, "Build domain db fail" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

}  // namespace

int WinDomainUGListBuild(int iType, TLIBSZLIST **ppListDomain)
{
    // The argument lines name the list as pListDomain.
    TLIBSZLIST **const pListDomain = ppListDomain;
    if (!TLIBC_CHECK_ARG(((void *)0) != pListDomain) || !TLIBC_CHECK_ARG(NULL != *pListDomain))
        return -1;
    if (!TLIBCConfDefaultIsYes("supporttrustdomain")) {
        TLIBC_ERR_SET(TLIB_ERR_NOT_SUPPORTED);
        return -1;
    }
    const tarv::wins::DomainListFiles *files = tarv::wins::DomainListFilesOf(iType);
    if (files == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The children are waited for here, whatever the caller did with SIGCHLD.
    signal(SIGCHLD, SIG_DFL);
    // The group first: a pid file counts only for a group leader, and the join stops the
    // build's whole group.
    if (setpgid(0, 0) != 0)
        TARV_LOG(LOG_ERR, "error set PGID:%m");
    struct stat made {};
    const int created = tarv::OrOutOfMemory(-1, [&] { return PidFileCreate(files->pidFile, &made); });
    if (created == 0)
        TARV_LOG(LOG_ERR, "Other process are updating the domain user/group.");
    if (created != 1)
        return -1;
    const int rc = tarv::OrOutOfMemory(-1, [&] { return Build(iType, *ppListDomain, *files); });
    PidFileRemove(files->pidFile, made);
    return rc;
}

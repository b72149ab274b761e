// What the domain functions share inside lib/wins.
#ifndef TARV_LIB_WINS_WINS_INTERNAL_H
#define TARV_LIB_WINS_WINS_INTERNAL_H

#include <sys/types.h>

#include <string_view>

#include "tarv/error.h"
#include "tarv/hash.h"
#include "tarv/list.h"
#include "tarv/wins.h"

// The advanced-option writers of TARVWinSetAdvConf and their value test.
int WinAdvConfFileKeysSet(TARVWINADVCONF conf, TLIBSZHASH **ppHash);
int WinAdvConfDomainKeysSet(TARVWINADVCONF conf, TLIBSZHASH **ppHash);
int WinAdvConfKeyValueIs(TLIBSZHASH *pHash, const char *szKey, const char *szValue);

// The background build of the domain lists of a type, and the non-empty file test.
int WinDomainUGListBuild(int iType, TLIBSZLIST **ppListDomain);
int WinFileNonEmptyCheck(const char *szPath);

namespace tarv::wins {

// Records a failure under the source the domain code has always reported for it, which
// for some functions is the file of their caller.
#define TARV_WINS_ERR_SET_AS(code, source) TLIBCErrSet((code), source ".cpp", __LINE__)

// Whether a value may be written into a configuration line that daemons read as root: no
// control character, and (for Samba's files) no final backslash that would join the
// next line to it.
bool SafeConfValue(std::string_view value, bool backslashEnds = true);

// The pid files of the domain user and group list builds.
inline constexpr const char *kUserListBuildPidFile = "/tmp/domain_user.pid";
inline constexpr const char *kGroupListBuildPidFile = "/tmp/domain_group.pid";

// The pid of the list build a pid file names, or 0 when it names none that runs: the file
// must be a regular file (a link is not followed) of root's that only root may write, and
// name a pid above 1 of a live process that leads its own process group and started
// before the file was last written. A file left by a crash, or planted by anyone, names
// no build.
pid_t ListBuildPid(const char *pidFile);

// Whether a domain user or group list build runs.
bool DomainListBuildRunning();

// A tool's time bound in milliseconds, held within the runner's bound for runs that name
// none (which tests lower).
int ToolBoundMs(int ms);

// The pause between two fetches of a trusted domain's list; tests shorten it (nullptr
// restores sleep).
void ListFetchPause(unsigned seconds);
void SetListFetchPauseForTests(void (*pause)(unsigned));

// The type's files: 0 users, 1 groups.
struct DomainListFiles {
    const char *list;     // per-domain lists are "<list>.<DOMAIN>"
    const char *tmpList;  // temporary lists are "<tmpList>.<DOMAIN>.<pid>"
    const char *db;
    const char *pidFile;
};
const DomainListFiles *DomainListFilesOf(int iType);

}  // namespace tarv::wins

#endif

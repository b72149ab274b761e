#include <syslog.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "libconfigupdate/execute.h"
#include "updater/flash_patch.h"

namespace {
constexpr size_t kWordMax = 15;  // each result buffer holds 16 bytes
}

int UPDTFileCksumGet(const char *szPath, char *szChecksum, char *szLength)
{
    if (szPath == nullptr || szChecksum == nullptr || szLength == nullptr)
        return -1;
    szChecksum[0] = szLength[0] = '\0';
    const std::string cmd = std::string("/usr/bin/cksum ") + szPath;
    tarv::proc::RunSpec spec;
    spec.argv = {"/usr/bin/cksum", szPath};
    spec.out = tarv::proc::RunOut::kCapture;
    spec.maxOut = 4096;
    const tarv::proc::RunResult r = updt::RunBounded(spec, cmd);
    if (r.end == tarv::proc::RunEnd::kNotStarted) {
        syslog(LOG_ERR, "Fail to get checksum of %s\n", szPath);
        return -1;
    }
    // Only a clean run that printed both words gives a checksum: an unreadable device
    // must not count as one.
    std::istringstream words(r.out);
    std::string sum, length;
    if (!r.Succeeded() || !(words >> sum >> length)) {
        syslog(LOG_ERR, "Fail to get checksum of %s\n", szPath);
        return -1;
    }
    snprintf(szChecksum, kWordMax + 1, "%s", sum.substr(0, kWordMax).c_str());
    snprintf(szLength, kWordMax + 1, "%s", length.substr(0, kWordMax).c_str());
    return 0;
}

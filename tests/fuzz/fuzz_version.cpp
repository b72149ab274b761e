// The version readers of the installed system and of a patch, over any file content, and
// the version rules on what they read.
#include <sys/stat.h>

#include <string>

#include "fuzz_support.h"
#include "updater/version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8192)
        return 0;
    static const std::string root = [] {
        const std::string r = fuzz::ScratchDir() + "/root";
        mkdir(r.c_str(), 0755);
        mkdir((r + "/etc.defaults").c_str(), 0755);
        return r;
    }();
    const auto parts = fuzz::Split(data, size, 3);
    fuzz::WriteFile(root + "/etc.defaults/tarvinfo.conf", parts[0]);
    fuzz::WriteFile(root + "/etc.defaults/VERSION", parts[1]);
    fuzz::WriteFile(root + "/VERSION", parts[2]);
    UPDT_SYS_VERSION sys{};
    UPDT_PATCH_VERSION patch{};
    int code = 0;
    const int s = UPDTSysVersionGet(root.c_str(), &sys, &code);
    const int p = UPDTPatchVersionGet(root.c_str(), &patch, &code);
    if (s == 0 && p == 0) {
        UPDTVersionCheck(&sys, &patch, 0, 0, &code);
        UPDTVersionCheck(&sys, &patch, 1, 1, &code);
    }
    UPDTVersionStrCompare(parts[0].c_str(), parts[1].c_str());
    return 0;
}

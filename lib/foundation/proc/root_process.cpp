#include "proc/root_process.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace tarv::proc {

bool IsRootProcess(int pid)
{
    if (pid <= 0)
        return false;
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    std::unique_ptr<FILE, decltype(&fclose)> f(fopen(path.c_str(), "re"), &fclose);
    if (!f)
        return false;
    char line[256];
    while (fgets(line, sizeof line, f.get()) != nullptr) {
        // "Uid:\t<real>\t<effective>\t<saved>\t<filesystem>"
        if (strncmp(line, "Uid:", 4) != 0)
            continue;
        unsigned long real = 0;
        return sscanf(line + 4, "%lu", &real) == 1 && real == 0;
    }
    return false;
}

}  // namespace tarv::proc

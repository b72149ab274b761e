#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/shell_quote.h"
#include "tarv/error.h"
#include "tarv/proc.h"

int TLIBCProcPs(const char *name, int *pids, int maxPids)
{
    if (name == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // The work file in /tmp comes from mkstemp: a fixed name there could be a planted link.
    std::string work = "/tmp/tempTLIBCPs" + std::to_string(getpid()) + ".XXXXXX";
    int fd = mkstemp(work.data());
    if (fd < 0) {
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return -1;
    }
    close(fd);
    std::string cmd = "/bin/ps -Iwww | /bin/grep " + tarv::ShellQuote(name) + " > " + tarv::ShellQuote(work) + " 2>&1";
    [[maybe_unused]] int ignored = system(cmd.c_str());

    FILE *fp = fopen(work.c_str(), "r");
    if (fp == nullptr) {
        unlink(work.c_str());
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return -1;
    }
    // The grep of our own pipeline shows up in the listing; it does not count.
    const std::string grepPlain = std::string("grep ") + name;
    const std::string grepQuoted = std::string("grep '") + name + "'";
    int count = 0;
    char line[1024];
    while (fgets(line, sizeof(line), fp) != nullptr) {
        std::string l = line;
        if (l.find(grepPlain) != std::string::npos || l.find(grepQuoted) != std::string::npos)
            continue;
        if (pids != nullptr && count < maxPids)
            pids[count] = atoi(line);
        ++count;
    }
    fclose(fp);
    unlink(work.c_str());
    return count;
}

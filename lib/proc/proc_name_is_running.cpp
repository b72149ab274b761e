/*
 * Answers 1 when the first line of a process listing filtered by the quoted name holds that name,
 * else 0; a null name or failed popen also gives 0.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "common/shell_quote.h"
#include "tarv/proc.h"

int TLIBCProcNameIsRunning(const char *name)
{
    if (name == nullptr)
        return 0;
    std::string cmd = "/bin/ps -I | /bin/grep " + tarv::ShellQuote(name) + " | /bin/grep -v grep";
    FILE *fp = popen(cmd.c_str(), "r");
    if (fp == nullptr)
        return 0;
    char line[1024] = {0};
    bool found = fgets(line, sizeof(line), fp) != nullptr && strstr(line, name) != nullptr;
    pclose(fp);
    return found ? 1 : 0;
}

#include "steps/sched_steps.h"

#include <cstdio>
#include <cstring>

namespace updt::steps {

bool BackupCommand(const char *format, const char *tool, const std::string &name, std::string &out)
{
    char command[1024];
    const int n = std::snprintf(command, sizeof command, format, tool, name.c_str());
    if (n < 0 || static_cast<size_t>(n) >= sizeof command)
        return false;
    out = command;
    return true;
}

std::string ShellDoubleQuoted(const std::string &name)
{
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '\\' || c == '"' || c == '$' || c == '`')
            out += '\\';
        out += c;
    }
    return out;
}

}  // namespace updt::steps

/*
 * Reads from /proc whether a process's real uid is root's and what its command line is.
 * ProcessRead opens the process's directory once and reads both files below it, while
 * IsRootProcess needs the status file alone. Both answer false for a process that is gone or
 * cannot be read.
 */
#include "proc/root_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/fd.h"

namespace tarv::proc {

namespace {

// The whole of a file below the process's directory; false when it cannot be read.
bool ReadAt(int dir, const char *name, std::string &out)
{
    tarv::UniqueFd fd(openat(dir, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd)
        return false;
    out.clear();
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd.get(), buf, sizeof buf);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.append(buf, static_cast<size_t>(n));
    }
}

// The value of a "Key:\t..." line of a status file, without its newline.
std::string_view StatusField(std::string_view status, std::string_view key)
{
    for (size_t at = 0; at < status.size();) {
        const size_t nl = status.find('\n', at);
        const std::string_view line = status.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
        // The colon must follow the key directly, or a longer key with the same beginning would
        // match.
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == ':') {
            std::string_view value = line.substr(key.size() + 1);
            while (!value.empty() && (value.front() == '\t' || value.front() == ' '))
                value.remove_prefix(1);
            return value;
        }
        if (nl == std::string_view::npos)
            break;
        at = nl + 1;
    }
    return {};
}

bool RealUidIsRoot(std::string_view status)
{
    // "Uid:\t<real>\t<effective>\t<saved>\t<filesystem>"
    const std::string_view uid = StatusField(status, "Uid");
    // The first run of digits is the real uid: "0\t1000" gives "0" and passes, "1000\t0" does not.
    // A missing field leaves an empty string, which fails as well.
    return uid.substr(0, uid.find_first_not_of("0123456789")) == "0";
}

}  // namespace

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

bool ProcessRead(int pid, ProcessSeen &seen)
{
    if (pid <= 0)
        return false;
    const std::string path = "/proc/" + std::to_string(pid);
    // The descriptor stays tied to this one process: should it end and its pid be reused, the
    // reads below fail instead of mixing two processes.
    tarv::UniqueFd dir(open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    std::string status, cmdline;
    if (!dir || !ReadAt(dir.get(), "status", status) || !ReadAt(dir.get(), "cmdline", cmdline))
        return false;
    seen.root = RealUidIsRoot(status);
    // Arguments end in NUL; the trailing ones go first, so that they do not become spaces at the
    // end.
    while (!cmdline.empty() && cmdline.back() == '\0')
        cmdline.pop_back();
    if (cmdline.empty()) {
        // Kernel threads have no command line, so the status name stands in, bracketed as ps shows
        // it: "nfsd" becomes "[nfsd]".
        seen.command = "[" + std::string(StatusField(status, "Name")) + "]";
        return true;
    }
    for (char &c : cmdline) {
        // The result must stay a single line: the arguments "a" and "b\nc" come out as "a b?c".
        if (c == '\0')
            c = ' ';
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    seen.command = std::move(cmdline);
    return true;
}

}  // namespace tarv::proc

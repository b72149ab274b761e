#include "fuzz_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

// Millions of runs must not reach the system log: the library's log lines go nowhere.
extern "C" {
void syslog(int, const char *, ...) {}
void vsyslog(int, const char *, va_list) {}
void __syslog_chk(int, int, const char *, ...) {}
void __vsyslog_chk(int, int, const char *, va_list) {}
// Durability is not what is fuzzed, and a sync per run would make millions of runs take
// days: the syncs of the rewrites return at once.
int fsync(int) { return 0; }
int fdatasync(int) { return 0; }
void sync(void) {}
int syncfs(int) { return 0; }
}

namespace fuzz {

std::vector<std::string> Split(const uint8_t *data, size_t size, size_t n)
{
    std::vector<std::string> out(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0x01 && out.size() < n)
            out.emplace_back();
        else
            out.back().push_back(static_cast<char>(data[i]));
    }
    out.resize(n);
    return out;
}

void WriteFile(const std::string &path, std::string_view content)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Check(fd >= 0, "cannot create a scratch file");
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        Check(n > 0, "cannot write a scratch file");
        done += static_cast<size_t>(n);
    }
    close(fd);
}

std::string ReadFile(const std::string &path)
{
    FILE *fp = fopen(path.c_str(), "rb");
    if (fp == nullptr)
        return "<absent>";
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), fp)) > 0)
        out.append(buf, n);
    fclose(fp);
    return out;
}

const std::string &ScratchDir()
{
    static const std::string dir = [] {
        char tmpl[] = "/tmp/tarv-fuzz.XXXXXX";
        Check(mkdtemp(tmpl) != nullptr, "cannot make the scratch directory");
        return std::string(tmpl);
    }();
    return dir;
}

void WritePortDefaults()
{
    mkdir("/etc.defaults", 0755);
    WriteFile("/etc.defaults/tarvinfo.conf",
              "usbportcfg=\"0x30000\"\nesataportcfg=\"0x0\"\ninternalportcfg=\"0xffff\"\n");
}

void Check(bool ok, const char *what)
{
    if (!ok) {
        fprintf(stderr, "finding: %s\n", what);
        abort();
    }
}

}  // namespace fuzz

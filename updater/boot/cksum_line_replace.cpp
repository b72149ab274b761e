#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/shell_quote.h"
#include "updater/config_update.h"
#include "updater/updater.h"

namespace {

struct File {
    FILE *fp = nullptr;
    ~File()
    {
        if (fp != nullptr)
            fclose(fp);
    }
};

// Reads one whole line, however long, with its newline.
bool ReadLine(FILE *fp, std::string &line)
{
    line.clear();
    char buf[512];
    while (fgets(buf, sizeof(buf), fp) != nullptr) {
        line += buf;
        if (!line.empty() && line.back() == '\n')
            return true;
    }
    return !line.empty();
}

}  // namespace

int UPDTCksumLineReplace(const char *src, const char *dst, const char *pattern)
{
    if (src == nullptr || dst == nullptr || pattern == nullptr) {
        syslog(LOG_ERR, "%s:%d Bad parameter", __FILE_NAME__, __LINE__);
        return -1;
    }
    File in;
    if ((in.fp = fopen(src, "re")) == nullptr) {
        syslog(LOG_ERR, "%s:%d Failed to open %s [%m]", __FILE_NAME__, __LINE__, src);
        return -1;
    }
    std::string found, line;
    while (ReadLine(in.fp, line))
        if (line.find(pattern) != std::string::npos) {
            found = line;
            break;
        }
    if (found.empty()) {
        syslog(LOG_ERR, "%s:%d Pattern [%s] doesn't present in [%s]", __FILE_NAME__, __LINE__, pattern, src);
        return -1;
    }

    const std::string tmp = std::string(src) + ".tmp." + std::to_string(getpid());
    int result = -1;
    {
        File out, old;
        if ((out.fp = fopen(tmp.c_str(), "we")) == nullptr) {
            syslog(LOG_ERR, "%s:%d Failed to open %s [%m]", __FILE_NAME__, __LINE__, tmp.c_str());
            return -1;
        }
        if ((old.fp = fopen(dst, "re")) == nullptr) {
            syslog(LOG_ERR, "%s:%d Failed to open %s [%m]", __FILE_NAME__, __LINE__, dst);
            unlink(tmp.c_str());
            return -1;
        }
        bool ok = true;
        while (ok && ReadLine(old.fp, line))
            if (line.find(pattern) == std::string::npos)
                ok = fputs(line.c_str(), out.fp) >= 0;
        ok = ok && fputs(found.c_str(), out.fp) >= 0;
        // A manifest cut short by a full disk must not replace the good one.
        ok = ok && !ferror(old.fp);
        ok = fclose(out.fp) == 0 && ok;
        out.fp = nullptr;
        if (ok) {
            std::string cmd = "mv -f " + tarv::ShellQuote(tmp) + " " + tarv::ShellQuote(dst);
            result = UPDTExecute(cmd.c_str());
        }
    }
    unlink(tmp.c_str());
    return result;
}

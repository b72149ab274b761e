#include <sys/stat.h>
#include <syslog.h>

#include <cstring>

#include "common/shell_quote.h"
#include "flash_internal.h"
#include "updater/updater.h"

uint32_t g_UpdtEraseBlockSize = 0;
uint64_t g_UpdtCopyProgressCount = 0;
uint64_t g_UpdtCopyProgressTotal = 0;

namespace updt::flash {

std::string FisName(const UPDT_FIS_ENTRY &entry)
{
    return std::string(entry.name, strnlen(entry.name, sizeof(entry.name)));
}

bool NameUsable(const std::string &name, const char *func)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        syslog(LOG_ERR, "%s(%d): invalid partition name [%s]", func, __LINE__, name.c_str());
        return false;
    }
    return true;
}

std::string PatchFile(const std::string &file) { return std::string(g_szUpdtPatchDir) + "/" + file; }

std::string BackupFile(const std::string &name)
{
    return std::string(g_szUpdtPatchDir) + "/" UPDT_FLASH_BACKUP_DIR "/mtd_" + name;
}

std::optional<uint64_t> FileLength(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

std::string DdCommand(const std::string &src, const std::string &dst)
{
    return "/bin/dd if=" + tarv::ShellQuote(src) + " of=" + tarv::ShellQuote(dst) + " bs=16384";
}

void CopyProgressAdd(uint64_t n)
{
    g_UpdtCopyProgressCount += n;
    if (g_UpdtCopyProgressTotal == 0)
        return;
    UPDTProgressSet('P', static_cast<int>(60 + 40 * g_UpdtCopyProgressCount / g_UpdtCopyProgressTotal));
}

}  // namespace updt::flash

void UPDTCopyProgressTotalSet(uint64_t total)
{
    g_UpdtCopyProgressTotal = total;
    g_UpdtCopyProgressCount = 0;
}

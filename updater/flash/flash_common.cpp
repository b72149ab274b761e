/*
 * Small helpers shared by the flash steps: they turn record names into checked strings and paths,
 * build the dd command and keep the copy progress. The progress state lives in the run, so
 * UPDTCopyProgressTotalSet has to come before the copy whose bytes CopyProgressAdd counts.
 */
#include <sys/stat.h>
#include <syslog.h>

#include <cstring>

#include "common/shell_quote.h"
#include "flash_internal.h"
#include "updater/updater.h"

namespace updt::flash {

std::string FisName(const UPDT_FIS_ENTRY &entry)
{
    return std::string(entry.name, strnlen(entry.name, sizeof(entry.name)));
}

bool NameUsable(const std::string &name, const char *func)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        // The function name logged is the caller's, while the line number is the one here.
        syslog(LOG_ERR, "%s(%d): invalid partition name [%s]", func, __LINE__, name.c_str());
        return false;
    }
    return true;
}

std::string PatchFile(const UPDT_RUN &run, const std::string &file) { return std::string(run.szPatchDir) + "/" + file; }

std::string BackupFile(const UPDT_RUN &run, const std::string &name)
{
    return std::string(run.szPatchDir) + "/" UPDT_FLASH_BACKUP_DIR "/mtd_" + name;
}

std::optional<uint64_t> FileLength(const std::string &path)
{
    struct stat st;
    // Any stat failure gives no length, not just a missing file.
    if (stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

std::string DdCommand(const std::string &src, const std::string &dst)
{
    return "/bin/dd if=" + tarv::ShellQuote(src) + " of=" + tarv::ShellQuote(dst) + " bs=16384";
}

void CopyProgressAdd(UPDT_RUN &run, uint64_t n)
{
    run.copyProgressCount += n;
    // Without a total there is no percentage to show, and the division below would be by zero.
    if (run.copyProgressTotal == 0)
        return;
    // With 50 of 200 bytes done this gives 60 + 2000 / 200 = 70.
    UPDTProgressSet('P', static_cast<int>(60 + 40 * run.copyProgressCount / run.copyProgressTotal));
}

}  // namespace updt::flash

void UPDTCopyProgressTotalSet(UPDT_RUN *run, uint64_t total)
{
    if (run == nullptr)
        return;
    run->copyProgressTotal = total;
    // Bytes of an earlier copy must not count towards the new total.
    run->copyProgressCount = 0;
}

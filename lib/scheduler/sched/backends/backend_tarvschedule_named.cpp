#include "backends/backend_tarvschedule_named.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/guard.h"
#include "file/file_key_line.h"
#include "file/rewrite.h"
#include "tarv/iscsi.h"

namespace tarv::sched {

namespace {

// The backup configurations whose sections hold the id of their task in "schedule_id".
constexpr const char *kBackupConfs[] = {"/etc/tarvlocalbkp.conf", "/etc/tarvnetbkp.conf", "/etc/tarvnetbkps3.conf",
                                        TARV_LUN_BKP_TASK_CONF};

}  // namespace

// A section may name an id that no stored task has (its task was removed, or a copied
// configuration names it), and the backup steps rewrite whatever task a section names: an
// id handed out again would give that section's backup to the new task. Every
// "schedule_id" line counts, that of a second section of the same name too, so that no id
// that any reader might take for a backup's is given away.
void BackupNamedTaskIds(std::vector<int32_t> &ids)
{
    for (const char *conf : kBackupConfs) {
        tarv::FilePtr fp(std::fopen(conf, "re"));
        if (!fp)
            continue;
        tarv::file::LineReader reader(fp.get());
        for (std::string_view line; reader.Next(line);) {
            if (line.empty() || line[0] == '[' || tarv::file::IsComment(line))
                continue;
            const tarv::file::KeyLine split = tarv::file::SplitKeyLine(line);
            if (!split.HasValue() || split.key != "schedule_id")
                continue;
            const std::string value = split.Value(line);
            char *end = nullptr;
            errno = 0;
            const long id = std::strtol(value.c_str(), &end, 10);
            if (end != value.c_str() && errno == 0 && id > 0 && id <= INT32_MAX)
                ids.push_back(static_cast<int32_t>(id));
        }
    }
}

}  // namespace tarv::sched

/*
 * Turns a backup record into its marker's text and back, and reads whole files for the backup
 * code. The text is a head line, one line for each item, and then the manifest, if there was one,
 * copied as it stands. Writer and parser share the constants below, so a change to the layout
 * needs a new head line.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "boot/boot_backup.h"
#include "common/fd.h"

namespace {

// The first line names the form, so that a marker of another form (an empty one made
// before records were kept) is told from a record.
constexpr std::string_view kHead = "boot image backup 1\n";
constexpr std::string_view kItem = "item ";
constexpr std::string_view kManifest = "manifest\n";

}  // namespace

std::string updt::BootBackupRecordText(const BootBackupRecord &record)
{
    std::string text(kHead);
    for (const std::string &item : record.items)
        text.append(kItem).append(item).append("\n");
    if (record.manifest)
        text.append(kManifest).append(*record.manifest);
    return text;
}

std::optional<updt::BootBackupRecord> updt::BootBackupRecordParse(std::string_view text)
{
    if (text.substr(0, kHead.size()) != kHead)
        return std::nullopt;
    text.remove_prefix(kHead.size());
    BootBackupRecord record;
    while (!text.empty()) {
        // The manifest has no length or escaping, so it must come last: everything after this line
        // belongs to it, even text that looks like an item. An empty manifest thus stays distinct
        // from none.
        if (text.substr(0, kManifest.size()) == kManifest) {
            record.manifest = std::string(text.substr(kManifest.size()));
            return record;
        }
        const size_t end = text.find('\n');
        if (text.substr(0, kItem.size()) != kItem || end == std::string_view::npos)
            return std::nullopt;
        // For "item zImage\n" the newline is at 11 and the prefix takes 5, which leaves the 6
        // characters of the name.
        record.items.emplace_back(text.substr(kItem.size(), end - kItem.size()));
        text.remove_prefix(end + 1);
    }
    return record;
}

bool updt::ReadWholeFile(const std::string &path, std::string &text, bool &missing)
{
    text.clear();
    // A symbolic link is refused and reported as unreadable, not missing. O_NONBLOCK keeps the
    // open from waiting on a FIFO.
    tarv::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    missing = !fd && errno == ENOENT;
    if (!fd)
        return false;
    char buf[4096];
    for (ssize_t n; (n = read(fd.get(), buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        text.append(buf, static_cast<size_t>(n));
    }
    return true;
}

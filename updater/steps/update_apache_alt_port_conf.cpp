// Adds the inherit option after "RewriteEngine on" in the site files of two folders. EditSiteFiles
// walks a folder and picks the files, and EditSiteFile passes the full text of each through
// WithInherit. A file whose rewrite reports failure does not stop the walk. Failures end in one
// log line, and the step returns 0 regardless.
#define TARV_SOURCE_NAME "updater_lib"

#include <syslog.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "common/log.h"
#include "file/rewrite.h"
#include "updater/config_steps.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kEngine = "RewriteEngine on";
// The leading line break is part of the match: the option counts as present only directly after
// the engine text.
constexpr std::string_view kInherit = "\nRewriteOptions Inherit";

// Every "RewriteEngine on" followed by a line "RewriteOptions Inherit", unless it already is.
std::string WithInherit(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    for (size_t at; (at = text.find(kEngine, from)) != std::string::npos;) {
        const size_t after = at + kEngine.size();
        out.append(text, from, after - from);
        // In "RewriteEngine on\nFoo" at is 0 and after is 16; "\nFoo" stands there, so the option
        // goes in between. A second run finds it and adds nothing.
        if (text.compare(after, kInherit.size(), kInherit) != 0)
            out.append(kInherit);
        from = after;
    }
    out.append(text, from, std::string::npos);
    return out;
}

bool EditSiteFile(const std::string &path)
{
    std::string old;
    tarv::file::Rewrite rewrite;
    rewrite.line = [&](std::string_view line, tarv::file::RewriteOut &) {
        old.append(line);
        return true;
    };
    rewrite.end = [&](tarv::file::RewriteOut &out) {
        const std::string edited = WithInherit(old);
        // Unchanged text is discarded, so a file already edited is not replaced.
        if (edited == old)
            return tarv::file::RewriteEnd::kDiscard;
        return out.Put(edited) ? tarv::file::RewriteEnd::kCommit : tarv::file::RewriteEnd::kFail;
    };
    return tarv::file::RewriteFile(path.c_str(), rewrite) >= 0;
}

// The regular files whose names hold ".alt_port" in the folder and below it; links are
// neither followed nor edited.
bool EditSiteFiles(const char *dir)
{
    std::error_code ec;
    // A missing folder, or one that is itself a link, counts as done.
    if (!fs::is_directory(fs::symlink_status(dir, ec)))
        return true;
    bool ok = true;
    fs::recursive_directory_iterator it(dir, ec), end;
    if (ec)
        return false;
    for (; it != end; it.increment(ec)) {
        if (ec)
            return false;
        const fs::file_status st = it->symlink_status(ec);
        // An entry whose status cannot be read is passed over without failing the walk.
        if (ec || !fs::is_regular_file(st))
            continue;
        if (it->path().filename().string().find(".alt_port") == std::string::npos)
            continue;
        if (!EditSiteFile(it->path().string()))
            ok = false;
    }
    // A failed increment turns the iterator into the end one, so the loop stops and the error
    // shows only here.
    return ok && !ec;
}

}  // namespace

// Sites on the web server's alternative port inherit the main server's rewrite rules.
int UpdateApacheAltPortConf(void)
{
    bool ok = true;
    try {
        for (const char *dir : {"/usr/tarv/etc/sites-available", "/usr/tarv/etc/sites-enabled"}) {
            if (!EditSiteFiles(dir))
                ok = false;
        }
    } catch (const std::exception &) {
        ok = false;
    }
    if (!ok)
        TARV_LOG(LOG_ERR, "Fail to UpdateApacheAltPortConf");
    return 0;
}

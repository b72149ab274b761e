#include <string>

#include "common/log.h"
#include "file/file_rewrite.h"
#include "space/space_internal.h"

namespace {

// A line break in a description would start lines of its own in the file, even a section
// with a reuse id of its choosing.
std::string OneLine(const char *text)
{
    std::string s(text);
    for (char &c : s)
        if (c == '\r' || c == '\n')
            c = ' ';
    return s;
}

}  // namespace

int TARVSpaceMetaDump2File(SPACE_META *list)
{
    using namespace tarv::space;
    if (CheckSpaceDir() == DirState::kRefused)
        return -1;
    return tarv::OrOutOfMemory(-1, [&] {
        std::string text;
        for (const SPACE_META *m = list; m != nullptr; m = m->next) {
            text += "[" + std::string(m->szPath) + "]\n";
            text += "\t desc=\"" + OneLine(m->szDesc) + "\"\n";
            text += "\t reuse_space_id=\"" + std::string(m->szReuseSpaceId) + "\"\n";
        }
        // Readers take no lock: they see the old file or the new one, never a half-written one.
        tarv::file::Rewrite rw;
        rw.line = [](std::string_view, tarv::file::RewriteOut &) { return true; };
        rw.end = [&](tarv::file::RewriteOut &out) {
            return out.Put(text) ? tarv::file::RewriteEnd::kCommit : tarv::file::RewriteEnd::kFail;
        };
        rw.createMode = 0644;
        if (tarv::file::RewriteFile(SPACE_META_FILE, rw) < 0) {
            TARV_LOG(LOG_ERR, "failed to write space meta file [%s], errno=%m", SPACE_META_FILE);
            return -1;
        }
        return 0;
    });
}

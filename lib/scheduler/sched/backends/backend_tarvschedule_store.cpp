// Keeps one split copy of the task store for the whole process and hands out pointers to it.
// StoreTextGet answers from that copy while the file's stamp is unchanged; otherwise it reads the
// file again and splits the text only if its bytes differ from the kept ones. The body lines are
// views into the kept text, so both must live and go together. A returned pointer is good until
// StoreTextDrop runs, which a later StoreTextGet does itself on a failed read or other bytes.
#define TARV_SOURCE_NAME "backends/backend_tarvschedule"

#include "common/guard.h"
#include "backends/backend_tarvschedule_store.h"

#include <sys/stat.h>
#include <time.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "backends/backend_tarvschedule.h"
#include "file/file_rewrite.h"
#include "file/file_section.h"
#include "file/stamp.h"
#include "tarv/error.h"

namespace tarv::sched {

namespace {

struct Kept {
    bool valid = false;
    tarv::file::FileStamp stamp;
    std::unique_ptr<StoreText> store;
};

Kept &TheKept()
{
    static Kept kept;
    return kept;
}

void Remember(Kept &k, const struct stat &st, const timespec &readAt)
{
    k.valid = true;
    k.stamp.Take(st, readAt);
}

// The sections as the enumeration and the by-name reader take them; false (error record as
// the enumeration leaves it) for a header the enumeration refuses.
bool Split(StoreText &s)
{
    std::unordered_map<std::string_view, size_t> first;
    // Points into s.bodies, whose elements may move as it grows, so it is null again before the
    // next body is added.
    std::vector<std::string_view> *collecting = nullptr;
    std::string_view rest(s.text);
    while (!rest.empty()) {
        const size_t nl = rest.find('\n');
        const size_t len = nl == std::string_view::npos ? rest.size() : nl + 1;
        const std::string_view line = rest.substr(0, len);
        rest.remove_prefix(len);
        if (collecting != nullptr) {
            if (line[0] != '[') {
                collecting->push_back(line);
                continue;
            }
            collecting = nullptr;  // any "[" line ends a body
        }
        // A NUL ends the line for the header test, as for the C string functions.
        const std::string_view head = line.substr(0, strnlen(line.data(), line.size()));
        if (!tarv::file::IsHeader(head))
            continue;
        if (head.size() >= 1024)
            return false;
        size_t end = head.size();
        while (end > 0 && isspace(static_cast<unsigned char>(head[end - 1])))
            --end;
        const std::string_view name = head.substr(1, end - 2);
        s.names.emplace_back(name);
        // Sections a, b, a give three names but two bodies, with bodyOf 0, 1, 0; the lines of the
        // second a are not collected.
        const auto [at, added] = first.emplace(name, s.bodies.size());
        if (added) {
            s.bodies.emplace_back();
            collecting = &s.bodies.back();
        }
        s.bodyOf.push_back(at->second);
    }
    return true;
}

// Reads the whole working copy through the same checked open as the section readers.
bool ReadText(std::string &text, struct stat &st)
{
    tarv::file::FilePtr fp = tarv::file::OpenTextOrRecord(kTaskStore, &st);
    if (!fp)
        return false;
    text.clear();
    text.reserve(static_cast<size_t>(st.st_size > 0 ? st.st_size : 0));
    char buf[65536];
    for (;;) {
        const size_t n = fread(buf, 1, sizeof buf, fp.get());
        text.append(buf, n);
        if (n < sizeof buf)
            break;
    }
    if (ferror(fp.get())) {
        TLIBC_ERR_SET(TLIB_ERR_READ);
        return false;
    }
    return true;
}

}  // namespace

const StoreText *StoreTextGet()
{
    Kept &k = TheKept();
    if (k.valid) {
        struct stat st;
        if (stat(kTaskStore, &st) == 0 && k.stamp.Unchanged(st))
            return k.store.get();
    }
    // Taken before the file is opened: a time from after a slow read could make a change just
    // before it look older than it was.
    const timespec readAt = tarv::file::FileStamp::Now();
    auto fresh = std::make_unique<StoreText>();
    struct stat st;
    if (!ReadText(fresh->text, st)) {
        StoreTextDrop();
        return nullptr;
    }
    // The same bytes under another stamp keep the old copy, so pointers already given out stay
    // good and nothing is split again.
    if (k.valid && k.store->text == fresh->text) {
        Remember(k, st, readAt);
        return k.store.get();
    }
    // Dropped before the split, so that a refused header leaves no older copy to be served.
    StoreTextDrop();
    if (!Split(*fresh))
        return nullptr;
    k.store = std::move(fresh);
    Remember(k, st, readAt);
    return k.store.get();
}

void StoreTextDrop()
{
    Kept &k = TheKept();
    k.valid = false;
    k.store.reset();
}

}  // namespace tarv::sched

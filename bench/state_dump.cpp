// tarv-bench-state: prints what a configuration upgrade left in the given folders, in a form
// two runs can be compared by, file by file: each file as "@@ <path> <mode> <uid> <gid>",
// then its text; a B-tree database's records, sorted, without the sync times and build
// stamp it keeps of itself (its pages hold bytes no record owns, which differ from run to
// run); or
// "binary <size> <hash>" for another file holding a NUL byte. In a file of
// "[section]" headers and key=value lines the lines of each section are sorted, as the
// order of keys inside a section means nothing to its readers. Folders are listed too
// ("@@ <path>/ ..."), so that one made or left behind shows. The task store's two copies are
// followed by their tasks as users see them, one a line in id order: "task <id> "<name>"
// runs <command> | <schedule>", the command decoded, so that a task that runs another
// task's command shows as such. Folders mounted from other file systems are left out, and
// so are the paths given with --skip (a path or a folder), for what the run writes that is
// not configuration (logs, the volume image).
//
//   tarv-bench-state [--skip PATH]... FOLDER...
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tarv/bdb.h"
#include "tarv/db1.h"

namespace {

std::vector<std::string> g_skip;

bool Skipped(const std::string &path)
{
    for (const std::string &s : g_skip) {
        if (path == s || (path.size() > s.size() && path.compare(0, s.size(), s) == 0 && path[s.size()] == '/'))
            return true;
    }
    return false;
}

std::string Trimmed(const std::string &line)
{
    const size_t from = line.find_first_not_of(" \t\r");
    if (from == std::string::npos)
        return {};
    return line.substr(from, line.find_last_not_of(" \t\r") - from + 1);
}

bool IsHeader(const std::string &trimmed)
{
    return trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']';
}

// The lines of each section sorted, when every line is a header, a key=value line, a
// comment or blank; otherwise the text as it stands.
std::string Normalised(const std::string &text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const size_t stop = end == std::string::npos ? text.size() : end;
        lines.emplace_back(text, at, stop - at);
        at = stop + 1;
    }
    bool headers = false;
    for (const std::string &line : lines) {
        const std::string t = Trimmed(line);
        if (IsHeader(t))
            headers = true;
        else if (!t.empty() && t[0] != '#' && t[0] != ';' && t.find('=') == std::string::npos)
            return text;
    }
    if (!headers)
        return text;
    std::string out;
    std::vector<std::string> body;
    auto flush = [&] {
        std::sort(body.begin(), body.end());
        for (const std::string &l : body)
            out += l + "\n";
        body.clear();
    };
    for (const std::string &line : lines) {
        if (IsHeader(Trimmed(line))) {
            flush();
            out += line + "\n";
        } else {
            body.push_back(line);
        }
    }
    flush();
    if (!text.empty() && text.back() != '\n')
        out += "(no newline at the end)\n";
    return out;
}

uint64_t Fnv1a(const std::string &s)
{
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

bool IsBtree(const std::string &text)
{
    if (text.size() < 4)
        return false;
    const auto *b = reinterpret_cast<const unsigned char *>(text.data());
    return (uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24) == BTREEMAGIC;
}

std::string Escaped(const DBT &d)
{
    std::string out;
    char hex[8];
    for (size_t i = 0; i < d.size; ++i) {
        const unsigned char c = static_cast<const unsigned char *>(d.data)[i];
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

// A bookkeeping record of the caches, random for each build of a set.
const std::string kBuildStamp("#TARV@BUILD@STAMP", sizeof "#TARV@BUILD@STAMP");

// The records of a B-tree file, read-only; false when it does not open as one.
bool DumpBtree(const std::string &path)
{
    DB *db = dbopen(path.c_str(), O_RDONLY, 0, DB_BTREE, nullptr);
    if (db == nullptr)
        return false;
    std::vector<std::string> records;
    DBT key{}, value{};
    for (unsigned flag = R_FIRST; db->seq(db, &key, &value, flag) == 0; flag = R_NEXT) {
        const std::string k(static_cast<const char *>(key.data), key.size);
        if (k.compare(0, TLIB_BDB_KEY_SYNC_TIME_LEN, TLIB_BDB_KEY_SYNC_TIME) == 0 || k == kBuildStamp)
            continue;
        records.push_back(Escaped(key) + " => " + Escaped(value));
    }
    db->close(db);
    std::sort(records.begin(), records.end());
    std::printf("btree %zu records\n", records.size());
    for (const std::string &r : records)
        std::printf("%s\n", r.c_str());
    return true;
}

bool IsTaskStore(const std::string &path)
{
    return path == "/tmp/scheduled_tasks" || path == "/usr/tarv/etc/scheduled_tasks";
}

// Base64 as the store keeps "cmd"; "(not Base64)" for a value that is not.
std::string FromBase64(const std::string &text)
{
    static const std::string kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (const char c : text) {
        if (c == '=')
            break;
        const size_t v = kDigits.find(c);
        if (v == std::string::npos)
            return "(not Base64)";
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xff);
        }
    }
    return out;
}

// The tasks of a store's text by id: name, command and schedule.
void DumpTasks(const std::string &text)
{
    std::map<long, std::map<std::string, std::string>> tasks;
    std::map<std::string, std::string> *task = nullptr;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = Trimmed(text.substr(at, (end == std::string::npos ? text.size() : end) - at));
        at = end == std::string::npos ? text.size() : end + 1;
        if (IsHeader(line)) {
            task = &tasks[std::strtol(line.c_str() + 1, nullptr, 10)];
        } else if (task != nullptr && line.find('=') != std::string::npos) {
            const size_t eq = line.find('=');
            (*task)[Trimmed(line.substr(0, eq))] = Trimmed(line.substr(eq + 1));
        }
    }
    std::printf("tasks: id, name, command, schedule\n");
    for (auto &[id, keys] : tasks) {
        std::printf("task %ld \"%s\" runs %s | %s %s %s:%s repeat %s until %s %s\n", id, keys["name"].c_str(),
                    FromBase64(keys["cmd"]).c_str(), keys["type"].c_str(), keys["week"].c_str(),
                    keys["run hour"].c_str(), keys["run min"].c_str(), keys["repeat hour"].c_str(),
                    keys["last work hour"].c_str(), keys["state"].c_str());
    }
}

void Header(const std::string &path, const struct stat &st)
{
    std::printf("@@ %s %04o %u %u\n", path.c_str(), static_cast<unsigned>(st.st_mode & 07777),
                static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_gid));
}

void DumpFile(const std::string &path, const struct stat &st)
{
    Header(path, st);
    if (!S_ISREG(st.st_mode)) {
        std::printf("not a regular file (%o)\n", static_cast<unsigned>(st.st_mode & S_IFMT));
        return;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) {
        std::printf("unreadable\n");
        return;
    }
    if (IsBtree(text) && DumpBtree(path))
        return;
    if (text.find('\0') != std::string::npos) {
        std::printf("binary %zu %016llx\n", text.size(), static_cast<unsigned long long>(Fnv1a(text)));
        return;
    }
    const std::string out = Normalised(text);
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (!out.empty() && out.back() != '\n')
        std::printf("\n(no newline at the end)\n");
    if (IsTaskStore(path))
        DumpTasks(text);
}

void Walk(const std::string &dir, dev_t dev)
{
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return;
    std::vector<std::string> names;
    while (const dirent *e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        const std::string path = (dir == "/" ? "" : dir) + "/" + name;
        struct stat st;
        if (Skipped(path) || lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            // An overlay gives its files the device of the layer they are on, so only a
            // folder's device tells another mount.
            if (st.st_dev != dev)
                continue;
            Header(path + "/", st);
            Walk(path, dev);
        } else if (S_ISLNK(st.st_mode)) {
            Header(path, st);
            char target[4096];
            const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
            std::printf("link to %.*s\n", static_cast<int>(n > 0 ? n : 0), target);
        } else {
            DumpFile(path, st);
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> roots;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--skip") == 0 && i + 1 < argc)
            g_skip.emplace_back(argv[++i]);
        else
            roots.emplace_back(argv[i]);
    }
    if (roots.empty()) {
        std::fprintf(stderr, "usage: tarv-bench-state [--skip PATH]... FOLDER...\n");
        return 2;
    }
    for (const std::string &root : roots) {
        struct stat st;
        if (lstat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            std::printf("@@ %s/ missing\n", root.c_str());
            continue;
        }
        Header(root + "/", st);
        Walk(root, st.st_dev);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

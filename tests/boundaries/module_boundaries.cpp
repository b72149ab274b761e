// Fails when the source tree crosses a module boundary:
//  - the library's levels: a module includes a header of a level above its own (or the
//    updater's), two modules include each other or a longer circle of includes closes, a
//    folder of lib/ is not a level of the table below or a module not one of its level;
//  - a file includes a header private to another module: one in that module's own folder
//    (headers other modules use live in lib/<level>/internal/<owner>/), or its
//    "<module>_internal.h" (a module's tests under tests/ mirror its folder and may include
//    it, and the fuzz targets, which drive modules' internal readers directly, may too);
//  - a private header is named otherwise than "<module>_internal.h";
//  - a public header (include/) declares a variable: an extern other than extern "C";
//  - a file of lib/ or updater/ outside lib/foundation/proc/ and lib/foundation/file/
//    starts a process or replaces a file by hand: a call of fork, vfork, an exec function,
//    posix_spawn*, system, popen, rename or renameat, or an open with O_TRUNC (programs run
//    through proc/run.h, files are replaced through file/rewrite.h), or writes one in place
//    (OpenOverwrite, kOverwriteInPlace, a truncation) without being listed as a data-file
//    writer with its reason.
// Usage: module_boundaries SOURCE_DIR
#include <algorithm>
#include <cctype>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char *const kTrees[] = {"lib", "updater", "include", "tests", "bench"};

// The library's levels, lowest first, and their modules. A module may include the headers
// of its own level and of the levels below; the updater stands above them all.
struct Level {
    const char *name;
    std::vector<std::string> modules;
};
const Level kLevels[] = {
    {"foundation",
     {"error", "common", "unicode", "list", "string", "hash", "bsd", "encoding", "crypt", "mresult", "platform",
      "file", "proc", "conf", "bdb", "plugin", "checksum", "system"}},
    {"storage",
     {"disk", "smartctl", "external", "ebox", "ha", "boot", "fs", "raid", "partition", "lvm", "usb", "space",
      "virtual_space", "volume", "net"}},
    {"accounts",
     {"ea", "copy", "index", "nfs", "ldap", "wins", "group", "user", "log", "afputil", "ftputil", "iscsi",
      "backup", "usbcopy", "share"}},
    {"services", {"crontab", "time", "ddns", "firewall", "service"}},
    {"scheduler", {"sched"}},
};
const char *const kUpdater = "updater";

// Public headers (include/tarv/) named otherwise than their module.
const std::map<std::string, std::string> kPublicOwners = {
    {"db1.h", "bdb"},
    {"ea_path.h", "ea"},
    {"exportent.h", "nfs"},
    {"file_stat.h", "file"},
    {"flashcache.h", "space"},
    {"halib.h", "ha"},
    {"lock.h", "file"},
    {"owner.h", "common"},  // the C++ owner of every record
    {"power.h", "sched"},
    {"sata.h", "volume"},  // eSATA volumes are volume records
    {"sched_backend.h", "sched"},
    {"service_home.h", "service"},
    {"service_link.h", "service"},
    {"space_snapshot_origin.h", "virtual_space"},  // layers stacked on a space
    {"space_ssd_cache.h", "virtual_space"},
    {"str.h", "string"},
    {"tarvschedfields.h", "sched"},
    {"tarvschedgetter.h", "sched"},
    {"tarvschedsetter.h", "sched"},
    {"virtual_space_implement.h", "virtual_space"},
};

// Where a quoted include is looked up after the including file's own directory, as the
// build's include paths give it.
std::vector<std::string> IncludeDirs()
{
    std::vector<std::string> dirs = {"include", "tests/support", "updater"};
    for (const Level &level : kLevels) {
        dirs.push_back(std::string("lib/") + level.name + "/internal");
        dirs.push_back(std::string("lib/") + level.name);
    }
    dirs.push_back("lib/scheduler/sched");
    return dirs;
}

// The level of a module (its index in kLevels; the updater's is above them), or -1.
int LevelOf(const std::string &module)
{
    if (module == kUpdater)
        return static_cast<int>(std::size(kLevels));
    for (size_t i = 0; i < std::size(kLevels); ++i)
        if (std::find(kLevels[i].modules.begin(), kLevels[i].modules.end(), module) != kLevels[i].modules.end())
            return static_cast<int>(i);
    return -1;
}

std::string LevelName(int level)
{
    return level >= 0 && level < static_cast<int>(std::size(kLevels)) ? kLevels[level].name : kUpdater;
}

// Where a file of the source tree belongs, for the level rules.
struct Place {
    std::string module;   // owning module, "updater", or "" when outside lib/, include/, updater/
    bool shared = false;  // a header other modules may include: public or internal
    std::string folder;   // the module's own folder, for private headers
};

Place PlaceOf(const std::string &rel)
{
    std::vector<std::string> parts;
    std::stringstream in(rel);
    for (std::string part; std::getline(in, part, '/');)
        parts.push_back(part);
    Place place;
    if (parts.size() >= 2 && (parts[0] == "updater" || (parts[0] == "include" && parts[1] == "updater"))) {
        place.module = kUpdater;
        place.shared = parts[0] == "include";
    } else if (parts.size() == 3 && parts[0] == "include" && parts[1] == "tarv") {
        const auto owner = kPublicOwners.find(parts[2]);
        place.module = owner != kPublicOwners.end() ? owner->second : fs::path(parts[2]).stem().string();
        place.shared = true;
    } else if (parts.size() >= 4 && parts[0] == "lib" && parts[2] == "internal") {
        place.module = parts[3];
        place.shared = true;
    } else if (parts.size() >= 4 && parts[0] == "lib") {
        place.module = parts[2];
        place.folder = "lib/" + parts[1] + "/" + parts[2];
    }
    return place;
}

bool IsSource(const fs::path &p)
{
    const std::string ext = p.extension().string();
    return ext == ".cpp" || ext == ".h" || ext == ".c" || ext == ".hpp" || ext == ".cc";
}

bool StartsWith(const std::string &s, const std::string &prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Whether dir is base or lies below it.
bool Within(const std::string &dir, const std::string &base)
{
    return dir == base || StartsWith(dir, base + "/");
}

bool EndsWith(const std::string &s, const std::string &suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The text of a C or C++ source with comments and string and character literals blanked
// out (newlines kept, so that lines keep their numbers).
std::string CodeOnly(const std::string &text)
{
    std::string code = text;
    auto ident = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
    const size_t n = text.size();
    size_t i = 0;
    auto blank = [&](size_t from, size_t to) {
        for (size_t k = from; k < to && k < n; ++k)
            if (code[k] != '\n')
                code[k] = ' ';
    };
    while (i < n) {
        const char c = text[i];
        if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            size_t end = text.find('\n', i);
            end = end == std::string::npos ? n : end;
            blank(i, end);
            i = end;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            size_t end = text.find("*/", i + 2);
            end = end == std::string::npos ? n : end + 2;
            blank(i, end);
            i = end;
        } else if (c == '"' && i > 0 && text[i - 1] == 'R' && (i < 2 || !ident(text[i - 2]) || text[i - 2] == '8' ||
                                                               text[i - 2] == 'u' || text[i - 2] == 'U' ||
                                                               text[i - 2] == 'L')) {
            // A raw string: R"delim( ... )delim"
            const size_t open = text.find('(', i);
            if (open == std::string::npos) {
                blank(i, n);
                break;
            }
            const std::string close = ")" + text.substr(i + 1, open - i - 1) + "\"";
            size_t end = text.find(close, open);
            end = end == std::string::npos ? n : end + close.size();
            blank(i, end);
            i = end;
        } else if (c == '"' || (c == '\'' && !(i > 0 && std::isdigit(static_cast<unsigned char>(text[i - 1]))))) {
            // A string or character literal (a quote after a digit is a digit separator).
            size_t k = i + 1;
            while (k < n && text[k] != c && text[k] != '\n')
                k += text[k] == '\\' ? 2 : 1;
            const size_t end = k < n ? k + 1 : n;
            blank(i, end);
            i = end;
        } else {
            ++i;
        }
    }
    return code;
}

// The files that write data in place instead of replacing it (an open that empties the
// file, through file/rewrite.h's OpenOverwrite or kOverwriteInPlace, or a truncation),
// each for a reason a rewrite cannot serve: no configuration file is among them.
const std::map<std::string, std::string> kInPlaceWriters = {
    {"lib/foundation/checksum/cksum_manifest_verify.cpp", "the checksum tool's scratch output, reused per line"},
    {"lib/foundation/platform/platform_default.cpp", "a sysfs GPIO attribute is written, never replaced"},
    {"lib/accounts/copy/copy_file_copy.cpp", "a copy told to overwrite writes over the destination"},
    {"lib/accounts/ea/ea_xattr_set.cpp", "an attribute's fork is the attribute's whole value"},
    {"lib/accounts/ea/ea_open.cpp", "a stream opened to be written whole is emptied once it is known to be one file"},
    {"lib/accounts/ea/ea_copy_xattr_to_stream.cpp", "the metadata streams are written whole"},
    {"lib/accounts/ea/eas_write.cpp", "a metadata stream grows to the end of its fork, never shorter"},
    {"lib/accounts/ea/eas_move_rfork.cpp", "a metadata stream grows to hold the moved fork"},
    {"updater/stage/root_archive_stage.cpp", "the staged archive is a new copy of the patch's"},
};

// The files that name O_TRUNC only to judge the open flags a caller passes on, each with
// what it judges: they open nothing with it themselves.
const std::map<std::string, std::string> kFlagJudges = {
    {"lib/foundation/bdb/bdb_open.cpp", "the B-tree library's open flags, judged before any file is touched"},
};

bool IsInPlaceWrite(const std::string &name)
{
    return name == "OpenOverwrite" || name == "kOverwriteInPlace" || name == "ftruncate" || name == "ftruncate64" ||
           name == "truncate" || name == "truncate64";
}

// The calls that start a process or replace a file; posix_spawn* is matched by its prefix.
bool IsRunOrReplaceCall(const std::string &name)
{
    static const std::set<std::string> kNames = {
        "fork",   "vfork",   "execl",    "execle",  "execlp",   "execv",  "execve",  "execvp",
        "execvpe", "execveat", "fexecve", "system", "popen", "rename", "renameat", "renameat2",
    };
    return kNames.count(name) != 0 || name.rfind("posix_spawn", 0) == 0;
}

// Words before a name that still make "name(" a call rather than a declaration.
bool IsKeywordBeforeCall(const std::string &word)
{
    static const std::set<std::string> kWords = {"return", "case", "else", "do", "throw", "co_return",
                                                 "co_await", "co_yield", "not", "and", "or", "sizeof"};
    return kWords.count(word) != 0;
}

// The rule that processes start through proc and files are replaced through file:
// reports each call of a process or rename primitive, and each O_TRUNC, in code (not in
// comments or strings) of lib/ and updater/ outside the proc and file modules.
// Members (".rename(", "->fork(") and other namespaces' functions ("x::rename(") are not
// the primitives, and a name after a type ("Owner system(", "vector<char> fork(") is a
// variable or declaration.
void CheckRunAndReplaceCalls(const fs::path &root, const std::vector<fs::path> &files,
                             const std::function<void(const std::string &)> &fail)
{
    auto ident = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
    for (const fs::path &file : files) {
        const std::string from = fs::relative(file, root).generic_string();
        const std::string owner = PlaceOf(from).module;
        if (!(StartsWith(from, "lib/") || StartsWith(from, "updater/")) || owner == "proc" || owner == "file")
            continue;
        std::ifstream in(file);
        const std::string code = CodeOnly(std::string(std::istreambuf_iterator<char>(in), {}));
        const size_t n = code.size();
        // The token before position at (skipping blanks): its text, or "" at the start.
        auto tokenBefore = [&](size_t at, size_t *start) -> std::string {
            size_t k = at;
            while (k > 0 && std::isspace(static_cast<unsigned char>(code[k - 1])))
                --k;
            if (k == 0) {
                *start = 0;
                return "";
            }
            if (ident(code[k - 1])) {
                size_t b = k;
                while (b > 0 && ident(code[b - 1]))
                    --b;
                *start = b;
                return code.substr(b, k - b);
            }
            if (k >= 2 && ((code[k - 2] == ':' && code[k - 1] == ':') || (code[k - 2] == '-' && code[k - 1] == '>'))) {
                *start = k - 2;
                return code.substr(k - 2, 2);
            }
            *start = k - 1;
            return code.substr(k - 1, 1);
        };
        size_t i = 0;
        while (i < n) {
            if (!ident(code[i]) || (i > 0 && ident(code[i - 1]))) {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < n && ident(code[end]))
                ++end;
            const std::string word = code.substr(i, end - i);
            const size_t line = 1 + static_cast<size_t>(std::count(code.begin(), code.begin() + static_cast<long>(i), '\n'));
            const std::string where = from + ":" + std::to_string(line) + ": ";
            if (word == "O_TRUNC" && kFlagJudges.count(from) == 0) {
                fail(where + "opens with O_TRUNC (files are replaced through file/rewrite.h)");
            } else if (IsInPlaceWrite(word) && kInPlaceWriters.count(from) == 0) {
                fail(where + "writes a file in place with " + word +
                     " (files are replaced through file/rewrite.h; a data file written in place is listed "
                     "in kInPlaceWriters with its reason)");
            } else if (IsRunOrReplaceCall(word) && !std::isdigit(static_cast<unsigned char>(word[0]))) {
                size_t next = end;
                while (next < n && std::isspace(static_cast<unsigned char>(code[next])))
                    ++next;
                size_t prevStart = 0;
                const std::string prev = tokenBefore(i, &prevStart);
                bool call = next < n && code[next] == '(';
                if (call && (prev == "." || prev == "->" || prev == ">"))
                    call = false;
                if (call && prev == "::") {
                    size_t qualStart = 0;
                    const std::string qualifier = tokenBefore(prevStart, &qualStart);
                    call = !ident(qualifier.empty() ? ' ' : qualifier[0]) || qualifier == "std" ||
                           qualifier == "filesystem" || qualifier == "fs";
                }
                if (call && !prev.empty() && ident(prev[0]) && !IsKeywordBeforeCall(prev))
                    call = false;
                if (call)
                    fail(where + "calls " + word +
                         (StartsWith(word, "rename") ? " (files are replaced through file/rewrite.h)"
                                                     : " (programs run through proc/run.h)"));
            }
            i = end;
        }
    }
}

// Every folder of lib/ is a level of the table and every folder in it one of its modules
// (or its internal folder, whose folders are named after modules of that level).
void CheckLevelTable(const fs::path &root, const std::function<void(const std::string &)> &fail)
{
    for (const auto &e : fs::directory_iterator(root / "lib")) {
        if (!e.is_directory())
            continue;
        const std::string level = e.path().filename().string();
        const auto known = std::find_if(std::begin(kLevels), std::end(kLevels),
                                        [&](const Level &l) { return level == l.name; });
        if (known == std::end(kLevels)) {
            fail("lib/" + level + ": not a level of the level table");
            continue;
        }
        auto check = [&](const fs::path &dir, const std::string &what) {
            for (const auto &m : fs::directory_iterator(dir)) {
                const std::string module = m.path().filename().string();
                if (m.is_directory() && module != "internal" &&
                    std::find(known->modules.begin(), known->modules.end(), module) == known->modules.end())
                    fail(what + module + ": not a module of the " + level + " level in the level table");
            }
        };
        check(e.path(), "lib/" + level + "/");
        if (fs::is_directory(e.path() / "internal"))
            check(e.path() / "internal", "lib/" + level + "/internal/");
    }
}

// No circle of includes between modules: two modules that include each other, or a longer
// round (reported with one include of each step).
void CheckCircles(const std::map<std::string, std::map<std::string, std::string>> &uses,
                  const std::function<void(const std::string &)> &fail)
{
    std::set<std::set<std::string>> done;
    for (const auto &[start, _] : uses) {
        // The shortest way back to start, found breadth first.
        std::map<std::string, std::string> cameFrom;
        std::vector<std::string> queue = {start};
        bool closed = false;
        for (size_t i = 0; i < queue.size() && !closed; ++i) {
            const auto next = uses.find(queue[i]);
            if (next == uses.end())
                continue;
            for (const auto &[to, __] : next->second) {
                if (to == start) {
                    cameFrom[start] = queue[i];
                    closed = true;
                    break;
                }
                if (cameFrom.emplace(to, queue[i]).second)
                    queue.push_back(to);
            }
        }
        if (!closed)
            continue;
        std::vector<std::string> round = {start};
        for (std::string at = cameFrom[start]; at != start; at = cameFrom[at])
            round.insert(round.begin() + 1, at);
        const std::set<std::string> members(round.begin(), round.end());
        if (!done.insert(members).second)
            continue;  // already reported from another of its modules
        std::string text = round.size() == 2 ? round[0] + " and " + round[1] + " include each other:"
                                             : "modules include each other in a circle:";
        for (size_t i = 0; i < round.size(); ++i)
            text += "\n    " + uses.at(round[i]).at(round[(i + 1) % round.size()]);
        fail(text);
    }
}

// A public header declares functions, types and constants, never a variable: no extern but
// extern "C".
void CheckPublicVariables(const fs::path &root, const std::vector<fs::path> &files,
                          const std::function<void(const std::string &)> &fail)
{
    const std::regex externWord(R"re(\bextern\b)re");
    for (const fs::path &file : files) {
        const std::string from = fs::relative(file, root).generic_string();
        if (!StartsWith(from, "include/"))
            continue;
        std::ifstream in(file);
        const std::string text(std::istreambuf_iterator<char>(in), {});
        const std::string code = CodeOnly(text);
        for (auto it = std::sregex_iterator(code.begin(), code.end(), externWord); it != std::sregex_iterator(); ++it) {
            const size_t at = static_cast<size_t>(it->position(0));
            // The literal is blanked in code: read it from the text.
            size_t k = at + 6;
            while (k < text.size() && std::isspace(static_cast<unsigned char>(text[k])))
                ++k;
            if (text.compare(k, 3, "\"C\"") == 0)
                continue;
            const size_t line = 1 + static_cast<size_t>(std::count(code.begin(), code.begin() + static_cast<long>(at), '\n'));
            fail(from + ":" + std::to_string(line) + ": declares a variable (a public header holds no variables)");
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: module_boundaries SOURCE_DIR\n";
        return 2;
    }
    const fs::path root = fs::canonical(argv[1]);
    auto rel = [&](const fs::path &p) { return fs::relative(p, root).generic_string(); };

    std::vector<fs::path> files;
    for (const char *tree : kTrees) {
        if (!fs::is_directory(root / tree))
            continue;
        for (const auto &e : fs::recursive_directory_iterator(root / tree))
            if (e.is_regular_file() && IsSource(e.path()))
                files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());

    const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    int failures = 0;
    auto fail = [&](const std::string &what) {
        std::cout << what << "\n";
        ++failures;
    };

    CheckLevelTable(root, fail);
    const std::vector<std::string> includeDirs = IncludeDirs();
    std::map<std::string, std::map<std::string, std::string>> uses;  // module -> module -> first include
    for (const fs::path &file : files) {
        const std::string from = rel(file);
        const std::string fromDir = rel(file.parent_path());
        const std::string name = file.filename().string();
        const Place fromPlace = PlaceOf(from);

        if (!StartsWith(from, "tests/") && !StartsWith(from, "bench/")) {
            if (EndsWith(name, "_int.h"))
                fail(from + ": private header not named <module>_internal.h");
            else if (EndsWith(name, "_internal.h") &&
                     name != file.parent_path().filename().string() + "_internal.h")
                fail(from + ": private header not named after its module (" +
                     file.parent_path().filename().string() + "_internal.h)");
        }

        std::ifstream in(file);
        std::string line;
        int lineNo = 0;
        while (std::getline(in, line)) {
            ++lineNo;
            std::smatch m;
            if (!std::regex_search(line, m, include))
                continue;
            const std::string target = m[1];
            fs::path found;
            if (fs::exists(file.parent_path() / target))
                found = file.parent_path() / target;
            for (const std::string &dir : includeDirs)
                if (found.empty() && fs::exists(root / dir / target))
                    found = root / dir / target;
            if (found.empty())
                continue;  // a generated or system header
            const std::string header = rel(fs::canonical(found));
            const std::string where = from + ":" + std::to_string(lineNo) + ": includes " + header;
            const Place to = PlaceOf(header);

            if (!fromPlace.module.empty() && !to.module.empty() && to.module != fromPlace.module) {
                const int fromLevel = LevelOf(fromPlace.module);
                const int toLevel = LevelOf(to.module);
                if (fromLevel >= 0 && toLevel > fromLevel)
                    fail(where + " (goes up from " + LevelName(fromLevel) + " to " + LevelName(toLevel) + ")");
                if (!to.shared)
                    fail(where + " (private to " + to.folder + "/; a header other modules use lives in lib/" +
                         LevelName(toLevel) + "/internal/" + to.module + "/)");
                if (fromPlace.module != kUpdater && to.module != kUpdater)
                    uses[fromPlace.module].emplace(to.module, where);
            }

            if (EndsWith(header, "_internal.h")) {
                const std::string owner = rel(fs::canonical(found).parent_path());
                if (Within(fromDir, owner) || Within(fromDir, "tests/" + owner) || Within(fromDir, "tests/fuzz"))
                    continue;
                fail(where + " (private to " + owner + "/)");
            }
        }
    }
    CheckCircles(uses, fail);
    CheckPublicVariables(root, files, fail);
    CheckRunAndReplaceCalls(root, files, fail);
    if (failures != 0) {
        std::cout << failures << " module boundary violation(s)\n";
        return 1;
    }
    std::cout << "module boundaries kept in " << files.size() << " files\n";
    return 0;
}

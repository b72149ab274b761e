// Fails when the source tree crosses a module boundary:
//  - a file includes another module's private header ("<module>_internal.h" of another
//    directory; a module's tests under tests/ mirror its directory and may include it, and
//    the fuzz targets, which drive modules' internal readers directly, may too);
//  - a file of lib/ includes anything of updater/ or sched/ (or the updater's headers);
//  - a private header is named otherwise than "<module>_internal.h";
//  - a file of lib/, sched/ or updater/ outside lib/proc/ and lib/file/ starts a process or
//    replaces a file by hand: a call of fork, vfork, an exec function, posix_spawn*, system,
//    popen, rename or renameat, or an open with O_TRUNC (programs run through lib/proc,
//    files are replaced through lib/file/rewrite.h).
// Usage: module_boundaries SOURCE_DIR
#include <algorithm>
#include <cctype>
#include <functional>
#include <iterator>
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

const char *const kTrees[] = {"lib", "updater", "sched", "tests", "bench"};
// Where a quoted include is looked up after the including file's own directory, as the
// build's include paths give it.
const char *const kIncludeDirs[] = {"lib", "updater", "sched", "include", "tests/support"};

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

// The rule that processes start through lib/proc and files are replaced through lib/file:
// reports each call of a process or rename primitive, and each O_TRUNC, in code (not in
// comments or strings) of lib/, sched/ and updater/ outside lib/proc/ and lib/file/.
// Members (".rename(", "->fork(") and other namespaces' functions ("x::rename(") are not
// the primitives, and a name after a type ("Owner system(", "vector<char> fork(") is a
// variable or declaration.
void CheckRunAndReplaceCalls(const fs::path &root, const std::vector<fs::path> &files,
                             const std::function<void(const std::string &)> &fail)
{
    auto ident = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
    for (const fs::path &file : files) {
        const std::string from = fs::relative(file, root).generic_string();
        if (!(StartsWith(from, "lib/") || StartsWith(from, "sched/") || StartsWith(from, "updater/")) ||
            StartsWith(from, "lib/proc/") || StartsWith(from, "lib/file/"))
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
            if (word == "O_TRUNC") {
                fail(where + "opens with O_TRUNC (files are replaced through lib/file/rewrite.h)");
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
                         (StartsWith(word, "rename") ? " (files are replaced through lib/file)"
                                                     : " (programs run through lib/proc)"));
            }
            i = end;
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

    for (const fs::path &file : files) {
        const std::string from = rel(file);
        const std::string fromDir = rel(file.parent_path());
        const std::string name = file.filename().string();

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
            for (const char *dir : kIncludeDirs)
                if (found.empty() && fs::exists(root / dir / target))
                    found = root / dir / target;
            if (found.empty())
                continue;  // a generated or system header
            const std::string header = rel(fs::canonical(found));
            const std::string where = from + ":" + std::to_string(lineNo) + ": includes " + header;

            if (StartsWith(from, "lib/") &&
                (StartsWith(header, "updater/") || StartsWith(header, "sched/") ||
                 StartsWith(header, "include/updater/")))
                fail(where + " (lib/ uses nothing of updater/ or sched/)");

            if (EndsWith(header, "_internal.h")) {
                const std::string owner = rel(fs::canonical(found).parent_path());
                if (Within(fromDir, owner) || Within(fromDir, "tests/" + owner) || Within(fromDir, "tests/fuzz"))
                    continue;
                fail(where + " (private to " + owner + "/)");
            }
        }
    }
    CheckRunAndReplaceCalls(root, files, fail);
    if (failures != 0) {
        std::cout << failures << " module boundary violation(s)\n";
        return 1;
    }
    std::cout << "module boundaries kept in " << files.size() << " files\n";
    return 0;
}

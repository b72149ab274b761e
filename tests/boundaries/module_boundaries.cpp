// Fails when the source tree crosses a module boundary:
//  - a file includes another module's private header ("<module>_internal.h" of another
//    directory; a module's tests under tests/ mirror its directory and may include it, and
//    the fuzz targets, which drive modules' internal readers directly, may too);
//  - a file of lib/ includes anything of updater/ or sched/ (or the updater's headers);
//  - a private header is named otherwise than "<module>_internal.h".
// Usage: module_boundaries SOURCE_DIR
#include <algorithm>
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
    if (failures != 0) {
        std::cout << failures << " module boundary violation(s)\n";
        return 1;
    }
    std::cout << "module boundaries kept in " << files.size() << " files\n";
    return 0;
}

// TLIBCFileGetKeyValue and TLIBCFileSetKeyValue on a 10,000-line key=value file against a
// plain read loop and a plain read-copy-fsync-rename.
//
// The key is on the file's last line, so that every call reads the whole file. Set writes
// the key's value alternately in two forms of the same length, so the file keeps its size.
// The files live in the benchmark's scratch directory ($TMPDIR, else /tmp), so the cost of
// fsync is that file system's.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>

#include "bench_support.h"
#include "tarv/file.h"

namespace {

constexpr int kLines = 10000;

std::string LastKey()
{
    return "setting_" + std::to_string(kLines - 1);
}

// A configuration file: settings, a comment before every hundred, a few quoted values.
std::string MakeFile(const std::string &name)
{
    const std::string path = tarvbench::ScratchDir() + "/" + name;
    FILE *fp = fopen(path.c_str(), "w");
    for (int i = 0; i < kLines; ++i) {
        if (i % 100 == 0)
            fprintf(fp, "# settings %d to %d\n", i, i + 99);
        else if (i % 10 == 0)
            fprintf(fp, "setting_%d=\"quoted value %d\"\n", i, i);
        else
            fprintf(fp, "setting_%d=value-%06d\n", i, i * 7 % 1000000);
    }
    fclose(fp);
    return path;
}

const std::string &File(bool tarv)
{
    static const std::string t = MakeFile("tarv.conf");
    static const std::string b = MakeFile("base.conf");
    return tarv ? t : b;
}

std::string_view Trim(std::string_view s)
{
    const char *space = " \t\r\n";
    const size_t b = s.find_first_not_of(space);
    if (b == std::string_view::npos)
        return {};
    s = s.substr(b, s.find_last_not_of(space) - b + 1);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = s.substr(1, s.size() - 2);
    return s;
}

// The key of a non-comment line and where its "=" is; false for comments and lines
// without one.
bool SplitLine(std::string_view line, std::string_view &key, size_t &eq)
{
    if (line.empty() || line[0] == '#' || line[0] == ';')
        return false;
    eq = line.find('=');
    if (eq == std::string_view::npos)
        return false;
    key = Trim(line.substr(0, eq));
    return true;
}

void GetTarv(benchmark::State &state)
{
    const std::string &path = File(true);
    const std::string key = LastKey();
    char buf[256];
    for (auto _ : state) {
        if (TLIBCFileGetKeyValue(path.c_str(), key.c_str(), buf, sizeof buf, 0) <= 0) {
            state.SkipWithError("TLIBCFileGetKeyValue failed");
            break;
        }
        benchmark::DoNotOptimize(buf);
    }
}

void GetBase(benchmark::State &state)
{
    const std::string &path = File(false);
    const std::string key = LastKey();
    char buf[256];
    char *line = nullptr;
    size_t cb = 0;
    for (auto _ : state) {
        FILE *fp = fopen(path.c_str(), "r");
        bool found = false;
        ssize_t n;
        while (!found && (n = getline(&line, &cb, fp)) > 0) {
            std::string_view k;
            size_t eq;
            if (!SplitLine(std::string_view(line, static_cast<size_t>(n)), k, eq) || k != key)
                continue;
            const std::string_view v = Trim(std::string_view(line + eq + 1, static_cast<size_t>(n) - eq - 1));
            memcpy(buf, v.data(), v.size());
            buf[v.size()] = '\0';
            found = true;
        }
        fclose(fp);
        if (!found) {
            state.SkipWithError("the plain read loop found nothing");
            break;
        }
        benchmark::DoNotOptimize(buf);
    }
    free(line);
}

void SetTarv(benchmark::State &state)
{
    const std::string &path = File(true);
    const std::string key = LastKey();
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        if (TLIBCFileSetKeyValue(path.c_str(), key.c_str(), flip ? "value-AAAAAA" : "value-BBBBBB",
                                 nullptr) != 1) {
            state.SkipWithError("TLIBCFileSetKeyValue failed");
            break;
        }
    }
}

void SetBase(benchmark::State &state)
{
    const std::string &path = File(false);
    const std::string key = LastKey();
    const std::string tmpl = path + ".XXXXXX";
    bool flip = false;
    char *line = nullptr;
    size_t cb = 0;
    for (auto _ : state) {
        flip = !flip;
        FILE *in = fopen(path.c_str(), "r");
        std::string tmp = tmpl;
        const int fd = mkstemp(tmp.data());
        FILE *out = fdopen(fd, "w");
        bool replaced = false;
        ssize_t n;
        while ((n = getline(&line, &cb, in)) > 0) {
            std::string_view k;
            size_t eq;
            if (!replaced && SplitLine(std::string_view(line, static_cast<size_t>(n)), k, eq) && k == key) {
                fprintf(out, "%s=%s\n", key.c_str(), flip ? "value-AAAAAA" : "value-BBBBBB");
                replaced = true;
            } else {
                fwrite(line, 1, static_cast<size_t>(n), out);
            }
        }
        fclose(in);
        const bool ok = fflush(out) == 0 && fsync(fd) == 0;
        fclose(out);
        if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
            state.SkipWithError("the plain rewrite failed");
            break;
        }
    }
    free(line);
}

void Lines(benchmark::internal::Benchmark *b)
{
    b->Arg(kLines)->Unit(benchmark::kMicrosecond);
}

const bool registered = [] {
    tarvbench::Pair("keyvalue_get", 1.5, GetTarv, GetBase, Lines);
    tarvbench::Pair("keyvalue_set", 1.2, SetTarv, SetBase, Lines);
    return true;
}();

}  // namespace

TARV_BENCH_MAIN()

// tarv-bench-copy-tree: times the folder-tree copy (TARVCopyFileCopyDirectory, default
// options) of a large tree. Run it inside the appliance sandbox only (bench/copy_tree_bench.sh):
// the copy logs a line per file to the syslog socket, which the sandbox keeps to itself.
//
//   tarv-bench-copy-tree [--folders N] [--files-per-folder N] [--meta] [--dir D]
//
// The tree is N folders (default 2,000) of files (default 10 each, 1 KiB), 50 to a folder
// of the top level; with --meta every folder also has its "@eaDir" with a stream for each
// of its files and sub-folders. It is laid under D (default
// "/tmp/copy-bench") and copied beside itself on the same file system; the copy is then
// checked (every file and stream there with its size). Prints
//   RESULT <folders> <files> <meta 0|1> <seconds of the copy>
// and exits 0, or 1 when the copy failed or is incomplete.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarv/copy.h"
#include "tarv/error.h"

namespace {

constexpr size_t kFileSize = 1024;
constexpr size_t kStreamSize = 200;

bool g_failed = false;

void Fail(const std::string &what)
{
    fprintf(stderr, "%s: %s\n", what.c_str(), strerror(errno));
    g_failed = true;
}

void MakeDir(const std::string &path)
{
    if (mkdir(path.c_str(), 0755) != 0)
        Fail("mkdir " + path);
}

void WriteFile(const std::string &path, size_t size, char fill)
{
    const std::string data(size, fill);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 || write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()) || close(fd) != 0)
        Fail("write " + path);
}

// Removes a tree this program laid (no links in it).
void RemoveTree(const std::string &path)
{
    DIR *d = opendir(path.c_str());
    if (d == nullptr)
        return;
    while (const dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        const std::string child = path + "/" + e->d_name;
        if (e->d_type == DT_DIR)
            RemoveTree(child);
        else
            unlink(child.c_str());
    }
    closedir(d);
    rmdir(path.c_str());
}

constexpr int kLeavesPerTop = 50;

struct Shape {
    int leaves = 0, files = 0;
    bool meta = false;
    int top() const { return (leaves + kLeavesPerTop - 1) / kLeavesPerTop; }
    int leavesOf(int t) const { return std::min(kLeavesPerTop, leaves - t * kLeavesPerTop); }
};

std::string FileName(int i)
{
    char name[32];
    snprintf(name, sizeof name, "file%02d.dat", i);
    return name;
}
std::string FolderName(char kind, int i)
{
    char name[32];
    snprintf(name, sizeof name, "%c%03d", kind, i);
    return name;
}

void LayFolder(const std::string &dir, const Shape &s, int subFolders, char subKind)
{
    MakeDir(dir);
    for (int f = 0; f < s.files; ++f)
        WriteFile(dir + "/" + FileName(f), kFileSize, static_cast<char>('a' + f % 26));
    if (!s.meta)
        return;
    MakeDir(dir + "/@eaDir");
    for (int f = 0; f < s.files; ++f)
        WriteFile(dir + "/@eaDir/" + FileName(f) + "@TarvEAStream", kStreamSize, 's');
    for (int i = 0; i < subFolders; ++i)
        WriteFile(dir + "/@eaDir/" + FolderName(subKind, i) + "@TarvEAStream", kStreamSize, 'd');
}

void Lay(const std::string &root, const Shape &s)
{
    MakeDir(root);
    for (int t = 0; t < s.top(); ++t) {
        const std::string top = root + "/" + FolderName('t', t);
        LayFolder(top, Shape{0, 0, s.meta}, s.leavesOf(t), 'l');
        for (int l = 0; l < s.leavesOf(t); ++l)
            LayFolder(top + "/" + FolderName('l', l), s, 0, 'l');
    }
}

bool HasSize(const std::string &path, size_t size)
{
    struct stat st{};
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) == size;
}

int Check(const std::string &root, const Shape &s)
{
    int copied = 0;
    for (int t = 0; t < s.top(); ++t) {
        const std::string top = root + "/" + FolderName('t', t);
        for (int l = 0; l < s.leavesOf(t); ++l) {
            const std::string leaf = top + "/" + FolderName('l', l);
            for (int f = 0; f < s.files; ++f) {
                const std::string file = leaf + "/" + FileName(f);
                if (!HasSize(file, kFileSize) ||
                    (s.meta && !HasSize(leaf + "/@eaDir/" + FileName(f) + "@TarvEAStream", kStreamSize))) {
                    fprintf(stderr, "incomplete copy: %s\n", file.c_str());
                    g_failed = true;
                    return copied;
                }
                ++copied;
            }
            if (s.meta && !HasSize(top + "/@eaDir/" + FolderName('l', l) + "@TarvEAStream", kStreamSize)) {
                fprintf(stderr, "incomplete copy: the stream of %s\n", leaf.c_str());
                g_failed = true;
                return copied;
            }
        }
    }
    return copied;
}

}  // namespace

int main(int argc, char **argv)
{
    int folders = 2000, files = 10;
    bool meta = false;
    std::string dir = "/tmp/copy-bench";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--folders" && i + 1 < argc)
            folders = atoi(argv[++i]);
        else if (a == "--files-per-folder" && i + 1 < argc)
            files = atoi(argv[++i]);
        else if (a == "--meta")
            meta = true;
        else if (a == "--dir" && i + 1 < argc)
            dir = argv[++i];
        else {
            fprintf(stderr, "usage: %s [--folders N] [--files-per-folder N] [--meta] [--dir D]\n", argv[0]);
            return 2;
        }
    }
    if (folders < 1 || files < 0) {
        fprintf(stderr, "%s: at least one folder\n", argv[0]);
        return 2;
    }
    const Shape s{folders, files, meta};

    RemoveTree(dir);
    MakeDir(dir);
    const std::string src = dir + "/tree", dst = dir + "/copy";
    Lay(src, s);
    if (g_failed)
        return 1;
    sync();

    const auto start = std::chrono::steady_clock::now();
    const int rc = TARVCopyFileCopyDirectory(src.c_str(), dst.c_str(), nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (rc != 0) {
        fprintf(stderr, "TARVCopyFileCopyDirectory failed: 0x%04X\n", TLIBCErrGet());
        return 1;
    }
    const int copied = Check(dst, s);
    RemoveTree(dir);
    if (g_failed)
        return 1;
    printf("RESULT %d %d %d %.3f\n", s.leaves, copied, meta ? 1 : 0, seconds);
    return 0;
}

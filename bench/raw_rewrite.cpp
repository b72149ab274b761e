// tarv-bench-raw: the raw file work of a configuration-upgrade phase, the baseline of
// bench/config_bench.sh. Reads a list of "w PATH" (read the file, write it once more through
// a temporary file in its directory, synced, renamed over it) and "u PATH" (read the file,
// remove it) lines and does each once, in one process.
//
//   tarv-bench-raw LIST
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: tarv-bench-raw LIST\n");
        return 2;
    }
    std::ifstream list(argv[1]);
    std::string op, path;
    int failed = 0;
    while (list >> op >> path) {
        std::ifstream in(path, std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (op == "u") {
            unlink(path.c_str());
            continue;
        }
        content += "# raw\n";
        const std::string tmp = path + ".rawtmp";
        const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()) ||
            fsync(fd) != 0 || close(fd) != 0 || rename(tmp.c_str(), path.c_str()) != 0) {
            perror(path.c_str());
            failed = 1;
        }
    }
    return failed;
}

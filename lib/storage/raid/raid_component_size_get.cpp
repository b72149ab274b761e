/*
 * Reads the per-member size of an open md device from sysfs and returns it in 512-byte sectors, or
 * 0 on failure. The device numbers select the sysfs name, which differs for partitionable arrays;
 * their major number is found by scanning "/proc/devices" word by word and is then kept for the
 * process.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "common/fd.h"
#include "common/guard.h"
#include "raid_internal.h"
#include "tarv/platform.h"

namespace {

// Looked up once per process; unset until a "/proc/devices" names it.
int g_mdpMajor = -1;

// One word of the device list as the md tools read their files: blanks, tabs and line
// ends separate words, "#" starts a comment, quotes keep blanks in a word.
bool NextWord(FILE *fp, std::string &word)
{
    word.clear();
    int c = fgetc(fp);
    for (;;) {
        while (c == ' ' || c == '\t' || c == '\n')
            c = fgetc(fp);
        // End of input before a word began; a word that ends at end of input is still returned.
        if (c == EOF)
            return false;
        if (c != '#')
            break;
        while (c != EOF && c != '\n')
            c = fgetc(fp);
    }
    int quote = 0;
    for (; c != EOF; c = fgetc(fp)) {
        if (quote != 0) {
            if (c == quote)
                quote = 0;
            else
                word += static_cast<char>(c);
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n')
            break;
        if (c == '\'' || c == '"') {
            quote = c;
            continue;
        }
        // Splits "active(auto-read-only)" in two: the "(" is pushed back and starts the next word.
        if (c == '(' && word.size() >= 6 && word.compare(word.size() - 6, 6, "active") == 0) {
            ungetc(c, fp);
            break;
        }
        word += static_cast<char>(c);
    }
    if (word == "auto-read-only)")
        word = "(auto-read-only)";
    return true;
}

int MdpMajorGet()
{
    // Only a found number is kept, so a failed lookup is tried again on the next call.
    if (g_mdpMajor >= 0)
        return g_mdpMajor;
    tarv::FilePtr fp(fopen("/proc/devices", "re"));
    if (!fp)
        return -1;
    std::string word, last;
    int number = -1;
    bool inBlock = false;
    while (NextWord(fp.get(), word)) {
        if (last == "Block" && word == "devices:")
            inBlock = true;
        // The number stands before the name in each entry, so the latest one seen belongs to the
        // "mdp" that follows it.
        if (!word.empty() && word[0] >= '0' && word[0] <= '9')
            number = atoi(word.c_str());
        // Character devices are listed too, hence the wait for the "Block devices:" heading.
        if (inBlock && word == "mdp" && number >= 0) {
            g_mdpMajor = number;
            break;
        }
        last = word;
    }
    return g_mdpMajor;
}

}  // namespace

uint64_t RaidComponentSizeGet(int fd)
{
    unsigned int major = 0, minor = 0;
    if (TARVPlatformGet()->mdDeviceNumbers(fd, &major, &minor) != 0)
        return 0;
    try {
        const int mdp = MdpMajorGet();
        char path[80];
        // Each partitionable array owns 64 minors: minor 130 gives 130 / 64 = 2, so md_d2. A plain
        // array's minor is its number.
        if (mdp >= 0 && major == static_cast<unsigned int>(mdp))
            snprintf(path, sizeof(path), "/sys/block/md_d%u/md/component_size", minor / 64);
        else
            snprintf(path, sizeof(path), "/sys/block/md%u/md/component_size", minor);
        tarv::UniqueFd sysfs(open(path, O_RDONLY | O_CLOEXEC));
        if (!sysfs)
            return 0;
        char buf[51];
        ssize_t n;
        do {
            n = read(sysfs.get(), buf, 50);
        } while (n < 0 && errno == EINTR);
        // A full buffer may hold only part of the number.
        if (n <= 0 || n >= 50)
            return 0;
        buf[n] = '\0';
        // The sysfs value is in KiB, two sectors each: 1000 becomes 2000.
        return strtoull(buf, nullptr, 10) * 2;
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

/*
 * Turns the native attributes of a source file into the metadata files of a target. One pass over
 * the attribute names writes ordinary values straight into the target's TarvEAStream, while the
 * Finder information and the resource fork are held in memory. Those two share one TarvResource
 * file, written after the loop, because its header must state the fork's length. A failure on a
 * single attribute is counted and the pass goes on; failing to open or write the stream ends it.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/fd.h"
#include "common/guard.h"
#include "common/log.h"
#include "ea_internal.h"
#include "file/rewrite.h"
#include "tarv/ea.h"
#include "tarv/error.h"
#include "tarv/list.h"

namespace {

constexpr char kFillerTarvonix[] = "TARVONIX        ";
constexpr uint32_t kResourceHeader = 84;
// The Finder information ends here (50 + 32), so the fork overlaps the last two bytes of the
// 84-byte header. With no fork those two stay zero.
constexpr uint32_t kForkAt = 82;

// The resource file: the 84-byte header, the Finder information at 50, the fork at 82.
bool WriteResource(int fd, const std::string &finder, const std::string &fork)
{
    unsigned char image[kResourceHeader] = {};
    EasPut32(image, TARV_EAS_MAGIC);
    EasPut32(image + 4, TARV_EAS_VERSION);
    memcpy(image + 8, kFillerTarvonix, 16);
    // Number of entry descriptors that follow, 12 bytes each: Finder information at 26, resource
    // fork at 38.
    EasPut16(image + 24, 2);
    EasPut32(image + 26, TARV_EAS_FINDER_ID);
    EasPut32(image + 30, TARV_EAS_FINDER_OFFSET);
    EasPut32(image + 34, TARV_EAS_FINDER_SIZE);
    EasPut32(image + 38, TARV_EAS_RFORK_ID);
    EasPut32(image + 42, kForkAt);
    EasPut32(image + 46, static_cast<uint32_t>(fork.size()));
    // A shorter value leaves zeros behind it and a longer one is cut to the field.
    memcpy(image + TARV_EAS_FINDER_OFFSET, finder.data(), std::min<size_t>(finder.size(), TARV_EAS_FINDER_SIZE));
    // The header has to go first: written after the fork, it would zero the fork's first two
    // bytes.
    return pwrite(fd, image, sizeof image, 0) == static_cast<ssize_t>(sizeof image) &&
           (fork.empty() || pwrite(fd, fork.data(), fork.size(), kForkAt) == static_cast<ssize_t>(fork.size()));
}

}  // namespace

int EACopyXattrToStream(const char *szSrcPath, const char *szDstPath)
{
    if (szSrcPath == nullptr || szDstPath == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    std::vector<unsigned char> value(1024);
    tarv::UniqueFd source(EAOpenSource(szSrcPath));
    if (!source && errno == ENOENT)
        return 0;  // no source, no attributes
    if (!source) {
        TLIBC_ERR_SET(TLIB_ERR_OPEN);
        return -1;
    }
    tarv::ListOwner names(TLIBCSzListAlloc(1024));
    if (names.p == nullptr || EAXattrEnumFd(source.get(), names.addr()) != 0)
        return -1;

    int failed = 0;
    std::optional<std::string> finder, fork;
    // Declared before the stream so that it is destroyed after it: the descriptor is still open
    // while the stream is closed.
    tarv::UniqueFd streamFd;
    tarv::EaStreamOwner stream;
    // Two failed attributes give -3. The early returns use the same sum, so -2 can mean one failed
    // attribute or a stop after one.
    const auto result = [&] { return failed == 0 ? 0 : -1 - failed; };
    for (int i = 0; i < names.p->nItem; ++i) {
        const char *name = TLIBCSzListGet(names.p, i);
        const int n = EAXattrRead(source.get(), szSrcPath, name, value);
        // The buffer could not be enlarged, which ends the pass instead of counting as one failed
        // attribute.
        if (n == -2)
            return -1 - failed;
        if (n < 0) {
            ++failed;
            continue;
        }
        const bool isFinder = strcmp(name, TARV_EA_FINDER_INFO) == 0;
        if (isFinder || strcmp(name, TARV_EA_RESOURCE_FORK) == 0) {
            try {
                (isFinder ? finder : fork).emplace(reinterpret_cast<const char *>(value.data()), static_cast<size_t>(n));
            } catch (const std::bad_alloc &) {
                TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
                ++failed;
            }
            continue;
        }
        // Opened at the first ordinary attribute, so a source without one causes no stream file to
        // be created here.
        if (stream == nullptr) {
            streamFd.reset(TARVEAOpen(1, szDstPath, "TarvEAStream", O_RDWR | O_CREAT | tarv::file::kOverwriteInPlace | O_CLOEXEC));
            stream.reset(streamFd ? TARVEASOpen(streamFd.get(), TARV_EAS_LOCK_WRITE) : nullptr);
            if (stream == nullptr) {
                TLIBC_ERR_SET(TLIB_ERR_OPEN);
                TARV_LOG(LOG_ERR, "[0x%04X %s:%d]Fail to open eastream(%s). %m", TLIBC_ERR_ARGS, szDstPath);
                return -1 - failed;
            }
        }
        if (TARVEASWrite(stream.get(), name, value.data(), static_cast<uint32_t>(n), 0, 0) < 0) {
            TLIBC_ERR_SET(TLIB_ERR_WRITE);
            TARV_LOG(LOG_ERR, "[0x%04X %s:%d]Fail to write eastream(%s). %m", TLIBC_ERR_ARGS, szDstPath);
            return -1 - failed;
        }
        (void)TARVEASFlush(stream.get());
    }

    if (finder || fork) {
        tarv::UniqueFd res(TARVEAOpen(1, szDstPath, "TarvResource", O_RDWR | O_CREAT | tarv::file::kOverwriteInPlace | O_CLOEXEC));
        if (!res) {
            TLIBC_ERR_SET(TLIB_ERR_OPEN);
            TARV_LOG(LOG_ERR, "[0x%04X %s:%d]Fail to open tarvresource(%s). %m", TLIBC_ERR_ARGS, szDstPath);
            return -1 - failed;
        }
        if (!WriteResource(res.get(), finder.value_or(std::string()), fork.value_or(std::string()))) {
            TLIBC_ERR_SET(TLIB_ERR_WRITE);
            ++failed;
        }
    }
    return result();
}

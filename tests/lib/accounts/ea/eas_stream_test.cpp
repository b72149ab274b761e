// The extended-attribute stream file on real files: tmpfs and an ext4 loop mount.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ea/ea_internal.h"
#include "tarv/ea.h"
#include "tarv/error.h"
#include "tarv_test.h"

using tarvtest::ReadFile;
using tarvtest::WriteFile;

namespace {

// Non-hex characters are skipped, so golden images can be grouped with spaces: "00 02" gives the
// two bytes 0 and 2.
std::string FromHex(const std::string &hex)
{
    std::string out;
    std::string digits;
    for (char c : hex)
        if (isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    // Digits are taken in pairs, and a single digit left at the end is dropped.
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    return out;
}

// Fields are read most significant byte first, so 00 00 00 09 gives 9. There is no bounds check:
// the caller must make sure that at + 4 lies within the string.
uint32_t Be32(const std::string &b, size_t at)
{
    return EasGet32(reinterpret_cast<const unsigned char *>(b.data()) + at);
}
uint16_t Be16(const std::string &b, size_t at)
{
    return EasGet16(reinterpret_cast<const unsigned char *>(b.data()) + at);
}
// Overwrites four bytes in place and does not grow the string, so callers size the buffer first.
void PutBe32(std::string &b, size_t at, uint32_t v) { EasPut32(reinterpret_cast<unsigned char *>(&b[at]), v); }
void PutBe16(std::string &b, size_t at, uint16_t v) { EasPut16(reinterpret_cast<unsigned char *>(&b[at]), v); }

// Owns one descriptor and must stay its only owner, as a copy would close the same number twice.
// Tests declare it before the Stream that uses it: destruction runs in reverse, so the stream is
// closed while its descriptor is still open.
struct Fd {
    int fd = -1;
    // The default flags create a missing file but do not truncate an existing one, so reopening a
    // path keeps its bytes. A failed open leaves -1, which the destructor skips.
    explicit Fd(const std::string &path, int flags = O_RDWR | O_CREAT) : fd(open(path.c_str(), flags, 0644)) {}
    ~Fd()
    {
        if (fd >= 0)
            close(fd);
    }
};

// unique_ptr does not call its deleter for a null pointer, so a refused open held in a Stream
// never reaches TARVEASClose.
struct StreamCloser {
    void operator()(TARVEASTREAM *s) const { TARVEASClose(s); }
};
using Stream = std::unique_ptr<TARVEASTREAM, StreamCloser>;

using Attrs = std::vector<std::pair<std::string, std::string>>;

// Reads a stream file on its own, straight from the bytes, and checks what every writer
// must keep: contiguous values, data start behind the records, the fork right behind
// the values. The file ends with the fork, or at atLeast when it was that long before:
// a write never shortens it.
Attrs ParseAndCheck(const std::string &b, size_t atLeast = 0)
{
    Attrs out;
    // ASSERT macros cannot be used in a function that returns a value, so the size is checked
    // again below with a return. The fixed fields up to offset 120 are read without further
    // checks.
    EXPECT_GE(b.size(), 120u);
    if (b.size() < 120)
        return out;
    EXPECT_EQ(Be32(b, 0), TARV_EAS_MAGIC);
    EXPECT_EQ(Be32(b, 84), TARV_EAS_ATTR_MAGIC);
    EXPECT_EQ(Be32(b, 26), 9u);
    EXPECT_EQ(Be32(b, 30), 50u);
    // The three fields must agree. For one attribute "a" with value "xy", data starts at 136, is 2
    // long, and the total is 138.
    const uint32_t dataStart = Be32(b, 96), dataLength = Be32(b, 100), total = Be32(b, 92);
    const uint16_t count = Be16(b, 118);
    // pos walks the records from 120 while expectOffset walks the values. Each value has to start
    // where the one before it ended, in record order.
    uint32_t pos = 120, expectOffset = dataStart;
    for (uint16_t i = 0; i < count; ++i) {
        const uint32_t off = Be32(b, pos), len = Be32(b, pos + 4);
        // The stored length counts the terminating NUL, so the name "a" is stored with length 2.
        const uint8_t nameLen = static_cast<uint8_t>(b[pos + 10]);
        EXPECT_EQ(off, expectOffset) << "value " << i << " not contiguous";
        out.emplace_back(std::string(b.data() + pos + 11), b.substr(off, len));
        EXPECT_EQ(b[pos + 10 + nameLen], '\0');
        // A record is 11 fixed bytes plus the name with its NUL, rounded up to a multiple of 4.
        // Length 2 gives 16 & ~3 = 16, and length 6 gives 20.
        pos += (nameLen + 14) & ~3u;
        expectOffset = off + len;
    }
    // No gap is allowed between the last record and the first value, so a client's file that has
    // one cannot go through this function.
    EXPECT_EQ(dataStart, pos);
    EXPECT_EQ(dataStart + dataLength, expectOffset);
    EXPECT_EQ(total, dataStart + dataLength);
    EXPECT_EQ(Be32(b, 42), total) << "fork offset";
    // The Finder entry starts at 50 and stretches over the attribute block and all values up to
    // the fork, not just over its own 32 bytes.
    EXPECT_EQ(Be32(b, 34), total - 50) << "Finder length";
    // The file length is checked exactly. With a total of 160, an empty fork and a former length
    // of 166, the file must still be 166 bytes long.
    EXPECT_EQ(b.size(), std::max(size_t{total} + Be32(b, 46), atLeast));
    return out;
}

// The same attributes through the library: names in table order and values read at
// the offsets it holds.
Attrs ReadBack(const std::string &path)
{
    Fd f(path, O_RDONLY);
    Stream s(TARVEASOpen(f.fd, TARV_EAS_LOCK_READ));
    EXPECT_NE(s, nullptr);
    Attrs out;
    // EXPECT does not stop the function, so the loop condition itself keeps a null stream from
    // being dereferenced.
    for (int i = 0; s && i < s->header.attrCount; ++i) {
        const TARVEASENTRY &e = s->entries[i];
        std::string v(e.length, '\0');
        EXPECT_TRUE(EasReadAt(f.fd, v.data(), v.size(), e.offset));
        out.emplace_back(e.name, v);
    }
    return out;
}

// A resource file as the copy code writes it: no attribute block, the fork from 82.
std::string ResourceFile(const std::string &finder, const std::string &fork)
{
    // 82 is the 50-byte header plus 32 Finder bytes, with the fork right behind. The caller's
    // finder string must hold at least 32 bytes, because that many are copied whatever its size.
    std::string b(82, '\0');
    PutBe32(b, 0, TARV_EAS_MAGIC);
    PutBe32(b, 4, TARV_EAS_VERSION);
    memcpy(&b[8], "TARVONIX        ", 16);
    PutBe16(b, 24, 2);
    PutBe32(b, 26, 9);
    PutBe32(b, 30, 50);
    PutBe32(b, 34, 32);
    PutBe32(b, 38, 2);
    PutBe32(b, 42, 82);
    PutBe32(b, 46, static_cast<uint32_t>(fork.size()));
    memcpy(&b[50], finder.data(), 32);
    return b + fork;
}

// Gives repeatable test data. i * 131 alone would repeat every 256 bytes; the i / 251 term shifts
// it, so with seed 3 byte 0 is 3 and byte 256 is 4. A block moved to the wrong place therefore
// shows up in a comparison.
std::string Pattern(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + seed + i / 251) & 0xFF);
    return s;
}

// Runs body in a child that reports through a pipe when it holds its lock, and waits
// until the parent closes the other pipe.
class LockHolder {
public:
    // Record locks do not conflict within one process, so the competing holder has to be a real
    // child. The constructor returns only after the child has reported whether its open succeeded.
    LockHolder(const std::string &path, int mode)
    {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0)
            throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            // The child must drop its copy of this write end. Otherwise its own reads on
            // release[0] would never see end of file when the parent closes the pipe, and the
            // destructor would wait for ever.
            close(release[1]);
            int fd = open(path.c_str(), O_RDWR);
            TARVEASTREAM *s = TARVEASOpen(fd, mode);
            char ok = s != nullptr ? 'y' : 'n';
            (void)!write(ready[1], &ok, 1);
            // This read returns either on the byte from CloseStream or on end of file when the
            // parent destroys the holder.
            char c;
            (void)!read(release[0], &c, 1);
            if (s != nullptr)
                TARVEASClose(s);
            // Hold the descriptor open until told: the lock goes with the close above.
            char done = 'd';
            (void)!write(ready[1], &done, 1);
            (void)!read(release[0], &c, 1);
            // _exit skips the exit handlers and buffered output that the child inherited from the
            // test process.
            _exit(0);
        }
        // With the child's ends closed here, the read below gets end of file rather than blocking
        // if the child dies before it reports.
        close(ready[1]);
        close(release[0]);
        readFd_ = ready[0];
        releaseFd_ = release[1];
        char ok = 'n';
        EXPECT_EQ(read(readFd_, &ok, 1), 1);
        held_ = ok == 'y';
    }
    bool held() const { return held_; }
    // The child closes its stream but keeps its descriptor.
    void CloseStream()
    {
        // Waiting for the answer byte makes sure the child has closed its stream before the parent
        // tries the lock. Call this once: a second byte would let the child run on to its exit.
        char c = 'c', done = 0;
        EXPECT_EQ(write(releaseFd_, &c, 1), 1);
        EXPECT_EQ(read(readFd_, &done, 1), 1);
    }
    ~LockHolder()
    {
        // The pipe ends must be closed before waitpid, since end of file is what lets the child
        // leave its blocking reads.
        close(releaseFd_);
        close(readFd_);
        int st;
        waitpid(pid_, &st, 0);
    }

private:
    pid_t pid_ = -1;
    int readFd_ = -1, releaseFd_ = -1;
    bool held_ = false;
};

// Whether another process can take a write lock on the whole file now (a plain record
// lock: the header may be one the library refuses).
bool OtherProcessCanWriteLock(const std::string &path)
{
    // The probe runs in a child because the caller's own record locks would not stand in its own
    // way. Any lock it gains goes away when the child exits.
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(path.c_str(), O_RDWR);
        // The zeroed l_start and l_len make the lock cover the file from its first byte to its
        // end, however long it grows.
        struct flock64 lk = {};
        lk.l_type = F_WRLCK;
        lk.l_whence = SEEK_SET;
        // F_SETLK fails at once rather than waiting. Exit status 0 means the lock was gained; a
        // failed open counts as not gained.
        _exit(fd >= 0 && fcntl(fd, F_SETLK64, &lk) == 0 ? 0 : 1);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// Runs each test once per directory given as parameter. For /mnt/ea4 it formats and mounts a loop
// device of its own; any other parameter is used as a plain directory.
class EaStream : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        dir_ = std::string(GetParam()) + "/@eaDir";
        if (std::string(GetParam()) == "/mnt/ea4") {
            disk_ = std::make_unique<tarvtest::LoopDevice>(64ull << 20);
            ASSERT_EQ(tarvtest::Run({"/sbin/mkfs.ext4", "-q", "-b", "4096", disk_->path()}).status, 0);
            tarvtest::MakeDirs(GetParam());
            ASSERT_EQ(mount(disk_->path().c_str(), GetParam(), "ext4", 0, nullptr), 0) << strerror(errno);
            // Set only after mount succeeded. A failed ASSERT in SetUp still leads to TearDown,
            // which must not unmount something it did not mount.
            mounted_ = true;
        }
        // Has to come after the mount, or the directory would be created underneath the mount
        // point and be hidden by it.
        tarvtest::MakeDirs(dir_);
        path_ = dir_ + "/file@TarvEAStream";
    }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so the file system is detached while
        // the loop device behind it still exists.
        if (mounted_)
            umount2(GetParam(), MNT_DETACH);
    }
    // Opens, writes one attribute per call, closes.
    int WriteOne(const std::string &name, const std::string &value, uint32_t position = 0, int flags = 0)
    {
        // Each call opens the file anew, so consecutive calls make the library rebuild its state
        // from disk instead of carrying it over in memory.
        Fd f(path_);
        Stream s(TARVEASOpen(f.fd, TARV_EAS_LOCK_WRITE));
        EXPECT_NE(s, nullptr);
        // -100 keeps a failed open apart from the -1 that tests expect from a refused write.
        if (!s)
            return -100;
        return TARVEASWrite(s.get(), name.c_str(), value.data(), static_cast<uint32_t>(value.size()), position,
                            flags);
    }

    // A client's stream file at path: records of 16 bytes for "a" and for second at 120
    // and 136, the values from 152 where the records say in the value area it left, and
    // tail behind its empty fork.
    void WriteClientsFile(const std::string &path, const std::string &area, uint32_t offsetA, uint32_t lengthA,
                          uint32_t offsetB, uint32_t lengthB, char second = 'b', const std::string &tail = "")
    {
        // The library first writes a valid file with two attributes; then the values are cut off
        // and only the fields that describe them are patched. The rest of the header stays as the
        // library wrote it.
        WriteFile(path, "");
        {
            Fd f(path);
            Stream s(TARVEASOpen(f.fd, TARV_EAS_LOCK_WRITE));
            ASSERT_NE(s, nullptr);
            ASSERT_EQ(TARVEASWrite(s.get(), "a", "aaaa", 4, 0, 0), 4);
            ASSERT_EQ(TARVEASWrite(s.get(), "b", "bbbb", 4, 0, 0), 4);
        }
        std::string b = ReadFile(path);
        // Two one-letter names take 16 bytes each, so the values start at 120 + 32 = 152. The
        // fixed offsets below depend on this.
        ASSERT_EQ(Be32(b, 96), 152u);
        b.resize(152);
        b += area;
        // The name starts 11 bytes into its record. One letter replaces another, so the record
        // size stays right; 'a' here makes both records carry the same name.
        b[136 + 11] = second;
        // Total, Finder length and fork offset follow from the end of the area. For an 8-byte area
        // they become 160, 110 and 160, while the fork length stays 0 as written.
        PutBe32(b, 92, static_cast<uint32_t>(b.size()));
        PutBe32(b, 100, static_cast<uint32_t>(area.size()));
        PutBe32(b, 34, static_cast<uint32_t>(b.size()) - 50);
        PutBe32(b, 42, static_cast<uint32_t>(b.size()));
        // Records hold offsets from the start of the file, whereas the parameters count from the
        // start of the area, hence the added 152.
        PutBe32(b, 120, 152 + offsetA);
        PutBe32(b, 124, lengthA);
        PutBe32(b, 136, 152 + offsetB);
        PutBe32(b, 140, lengthB);
        WriteFile(path, b + tail);
    }

    std::string dir_, path_;
    std::unique_ptr<tarvtest::LoopDevice> disk_;
    bool mounted_ = false;
};

TEST_P(EaStream, FirstAttributeOfAnEmptyFileIsTheGoldenImage)
{
    WriteFile(path_, "");
    {
        Fd f(path_);
        Stream s(TARVEASOpen(f.fd, TARV_EAS_LOCK_WRITE));
        ASSERT_NE(s, nullptr);
    }
    EXPECT_EQ(ReadFile(path_), "") << "open and close write nothing";

    ASSERT_EQ(WriteOne("a", "xy"), 2);
    // The one record takes 16 bytes, so the value starts at 0x88 = 136 and ends at 0x8a = 138,
    // which is also the fork offset. The Finder length is 138 - 50 = 0x58. Three zero bytes pad
    // the 13-byte record to 16.
    const std::string golden = FromHex(
        "00051607 00020000 4d6163204f53205820202020 20202020 0002"
        "00000009 00000032 00000058"
        "00000002 0000008a 00000000"
        "00000000000000000000000000000000 00000000000000000000000000000000"
        "0000"
        "41545452 00000000 0000008a 00000088 00000002"
        "000000000000000000000000 0000 0001"
        "00000088 00000002 0000 02 6100 000000"
        "7879");
    ASSERT_EQ(golden.size(), 138u);
    EXPECT_EQ(ReadFile(path_), golden);
}

TEST_P(EaStream, RecordSizeFollowsTheNameLength)
{
    // The cases sit on the edges of the rounding: with the NUL, 4 letters give 16 and 5 give 20.
    // 254 letters are stored as length 255, the most a one-byte length can hold, and (255 + 14) &
    // ~3 is 268.
    const struct {
        size_t nameBytes;
        uint32_t record;
    } cases[] = {{1, 16}, {4, 16}, {5, 20}, {254, 268}};
    for (const auto &c : cases) {
        WriteFile(path_, "");
        ASSERT_EQ(WriteOne(std::string(c.nameBytes, 'n'), "v"), 1) << c.nameBytes;
        const std::string b = ReadFile(path_);
        EXPECT_EQ(Be32(b, 96), 120 + c.record) << c.nameBytes;
        EXPECT_EQ(ParseAndCheck(b), (Attrs{{std::string(c.nameBytes, 'n'), "v"}}));
    }
    WriteFile(path_, "");
    // Clearing the code first keeps a value left by an earlier call from satisfying the check. 255
    // letters plus the NUL need a length of 256, so the write is refused before anything reaches
    // the file.
    TLIBCErrSetCode(0);
    EXPECT_EQ(WriteOne(std::string(255, 'n'), "v"), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(ReadFile(path_), "");
}

TEST_P(EaStream, WritesKeepEveryValueAndTheLayout)
{
    struct Op {
        const char *name;
        std::string value;
        uint32_t position;
        int flags;
        int result;
        int err;  // errno after the call, 0 when not checked
    };
    // The operations of a case share one open stream, so each works on the table left by the one
    // before. The result is the number of bytes passed in, not the value's new length: "HE" at 0
    // over "hello" returns 2 and leaves "HEllo". An existing name without replace sets EEXIST, yet
    // returns 0 for an empty value and -1 otherwise.
    const struct Case {
        const char *what;
        std::vector<Op> ops;
        Attrs expect;
    } cases[] = {
        {"replace moves to the end and keeps the tail",
         {{"a", "hello", 0, 0, 5, 0}, {"b", "x", 0, 0, 1, 0}, {"a", "HE", 0, TARV_EAS_REPLACE, 2, 0}},
         {{"b", "x"}, {"a", "HEllo"}}},
        {"replace that grows the value",
         {{"a", "hi", 0, 0, 2, 0}, {"b", "yy", 0, 0, 2, 0}, {"a", "XYZ", 1, TARV_EAS_REPLACE, 3, 0}},
         {{"b", "yy"}, {"a", "hXYZ"}}},
        {"existing name without replace",
         {{"a", "v", 0, 0, 1, 0}, {"a", "", 0, 0, 0, EEXIST}, {"a", "w", 0, 0, -1, EEXIST}},
         {{"a", "v"}}},
        {"absent name that must exist",
         {{"a", "v", 0, 0, 1, 0}, {"z", "q", 0, TARV_EAS_MUST_EXIST, -1, ENOENT}},
         {{"a", "v"}}},
        {"position fills with zeros",
         {{"p", "abcd", 10, 0, 4, 0}},
         {{"p", std::string(10, '\0') + "abcd"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path_, "");
        {
            Fd f(path_);
            Stream s(TARVEASOpen(f.fd, TARV_EAS_LOCK_WRITE));
            ASSERT_NE(s, nullptr);
            for (const Op &op : c.ops) {
                // Stops an EEXIST from the previous operation from passing for this one's error.
                errno = 0;
                EXPECT_EQ(TARVEASWrite(s.get(), op.name, op.value.data(), static_cast<uint32_t>(op.value.size()),
                                       op.position, op.flags),
                          op.result)
                    << op.name;
                if (op.err != 0) {
                    EXPECT_EQ(errno, op.err) << op.name;
                }
            }
        }
        // The stream is closed by now. The raw parse checks the layout on disk, and ReadBack
        // checks that the library finds the same values there.
        EXPECT_EQ(ParseAndCheck(ReadFile(path_)), c.expect);
        EXPECT_EQ(ReadBack(path_), c.expect);
    }
}

TEST_P(EaStream, WritesToAClientsValueLayoutKeepEveryValue)
{
    // A client's file may keep its values in another order than its records, or with gaps
    // between them: a write lays them out afresh and loses none. Bytes it keeps behind its
    // fork stay where they are, also when the values now end sooner.
    struct Case {
        const char *what;
        std::string area;    // the value area as the client left it
        uint32_t offsetA, offsetB;  // from the start of the area
        const char *name;
        std::string value;
        uint32_t position;
        Attrs expect;
        std::string tail = "";  // behind the fork
    };
    // The written attribute ends up last whichever record it had. "BB" at 1 over "bbbb" gives
    // "bBBb", and "BBB" at 3 gives the 6 bytes "bbbBBB". The gap bytes "xx" belong to no value and
    // vanish from the new layout.
    const Case cases[] = {
        {"values in reverse order, last record written", "bbbbaaaa", 4, 0, "b", "BB", 1, {{"a", "aaaa"}, {"b", "bBBb"}}},
        {"values in reverse order, first record written", "bbbbaaaa", 4, 0, "a", "AA", 0, {{"b", "bbbb"}, {"a", "AAaa"}}},
        {"gap between the values, last record grown", "aaaaxxbbbb", 0, 6, "b", "BBB", 3, {{"a", "aaaa"}, {"b", "bbbBBB"}}},
        {"gap between the values, first record written", "aaaaxxbbbb", 0, 6, "a", "A", 3, {{"b", "bbbb"}, {"a", "aaaA"}}},
        {"bytes behind the fork, values end sooner", "aaaaxxbbbb", 0, 6, "a", "A", 0, {{"b", "bbbb"}, {"a", "Aaaa"}},
         "TAIL"},
        {"bytes behind the fork, values end later", "bbbbaaaa", 4, 0, "b", "BB", 3, {{"a", "aaaa"}, {"b", "bbbBB"}},
         "TAIL"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(WriteClientsFile(path_, c.area, c.offsetA, 4, c.offsetB, 4, 'b', c.tail));
        const std::string before = ReadFile(path_);
        {
            Fd f(path_);
            Stream s(TARVEASOpen(f.fd, TARV_EAS_LOCK_WRITE));
            ASSERT_NE(s, nullptr);
            ASSERT_EQ(TARVEASWrite(s.get(), c.name, c.value.data(), static_cast<uint32_t>(c.value.size()), c.position,
                                   TARV_EAS_REPLACE),
                      static_cast<int>(c.value.size()));
        }
        const std::string b = ReadFile(path_);
        EXPECT_EQ(ParseAndCheck(b, before.size()), c.expect);
        // Bytes behind the new end must match the old file at the same offsets. When the values
        // end sooner, the end drops from 162 to 160, so the comparison covers two old value bytes
        // and "TAIL". When they end later, it moves from 160 to 161 and only "AIL" remains to
        // compare.
        const size_t end = size_t{Be32(b, 92)} + Be32(b, 46);
        if (before.size() > end) {
            EXPECT_TRUE(b.substr(end) == before.substr(end)) << "the file is not shortened";
        }
        EXPECT_EQ(ReadBack(path_), c.expect);
    }
}

TEST_P(EaStream, WriteToAClientsFileWithAGapBehindItsRecordsOpensAgain)
{
    // Its values start 12 bytes past its one record ("!", empty), its fork is empty and 2
    // bytes lie behind it. The new record moves data start past the end of the file, and an
    // empty value writes nothing there: the file must still reach it.
    const std::string file = FromHex(
        "00000000 000000ff 000063204f5320582020202020202020 0002"
        "00000009 00000032 00000063"
        "00000002 00000095 00000000"
        "00000000000000000000000000000000 00000000000000000000000000000000"
        "0000"
        "41545452 00000000 00000095 00000090 00000000"
        "000000000f00000000090000 0000 0001"
        "00000090 00000000 0000 01 21"
        "0000000000000000 ffffffffffffffff 2e636f");
    ASSERT_EQ(file.size(), 151u);
    WriteFile(path_, file);
    ASSERT_EQ(WriteOne("", "", 0, TARV_EAS_REPLACE), 0);
    const std::string b = ReadFile(path_);
    // Data start moves from 144 to 144 + 12 = 156, while the file was only 151 bytes long. Without
    // growing it, the header would describe an end that does not exist and the next open would
    // fail.
    EXPECT_GE(b.size(), size_t{Be32(b, 92)} + Be32(b, 46));
    // The two 12-byte records end at 144 and the values start at 156. Because of that gap
    // ParseAndCheck would fail here, so the fields are checked one by one.
    EXPECT_EQ(Be32(b, 96), 0x90u + 12) << "the gap stays";
    EXPECT_EQ(ReadBack(path_), (Attrs{{"!", ""}, {"", ""}}));
}

TEST_P(EaStream, ReadLockedStreamDoesNotWrite)
{
    WriteFile(path_, "");
    Fd f(path_);
    Stream s(TARVEASOpen(f.fd, TARV_EAS_LOCK_READ));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(TARVEASWrite(s.get(), "a", "x", 1, 0, 0), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_PERMISSION);
    EXPECT_EQ(ReadFile(path_), "");
}

TEST_P(EaStream, WritesPastThe32BitFieldsAreRefused)
{
    WriteFile(path_, "");
    ASSERT_EQ(WriteOne("a", "x"), 1);
    const std::string before = ReadFile(path_);
    Fd f(path_);
    Stream s(TARVEASOpen(f.fd, TARV_EAS_LOCK_WRITE));
    ASSERT_NE(s, nullptr);
    const std::string value(16, 'v');
    // 0xFFFFFFF0 + 16 is exactly 2^32 and would wrap to 0 in 32 bits. "a" takes the path that
    // replaces a value and "b" the one that adds a record, so both need the limit.
    for (const char *name : {"a", "b"}) {
        SCOPED_TRACE(name);
        TLIBCErrSetCode(0);
        EXPECT_EQ(TARVEASWrite(s.get(), name, value.data(), 16, 0xFFFFFFF0u, TARV_EAS_REPLACE), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    }
    // A refused write must leave the table in memory untouched too, because the next write on this
    // stream builds its layout from it.
    EXPECT_EQ(s->header.attrCount, 1);
    EXPECT_EQ(s->header.dataLength, 1u);
    EXPECT_TRUE(ReadFile(path_) == before);
    EXPECT_EQ(TARVEASWrite(s.get(), "b", "y", 1, 0, 0), 1) << "the stream is still usable";
    // Closes the stream ahead of its descriptor f, which lives until the end of the test.
    s.reset();
    EXPECT_EQ(ParseAndCheck(ReadFile(path_)), (Attrs{{"a", "x"}, {"b", "y"}}));
}

TEST_P(EaStream, FirstWriteToAResourceFileMovesItsForkIntact)
{
    const std::string finder = Pattern(32, 7);
    const std::string fork = Pattern(40000, 3);
    WriteFile(path_, ResourceFile(finder, fork));
    {
        Fd f(path_);
        Stream s(TARVEASOpen(f.fd, TARV_EAS_LOCK_WRITE));
        ASSERT_NE(s, nullptr);
        // A file whose fork follows directly at 82 has no attribute block, and opens as a stream
        // with no attributes rather than being refused.
        EXPECT_EQ(s->header.attrCount, 0);
        ASSERT_EQ(TARVEASWrite(s.get(), "attr", "value", 5, 0, 0), 5);
    }
    const std::string b = ReadFile(path_);
    // The record for "attr" takes 16 bytes and the value 5, so the fork moves from 82 to 141. A
    // shift of 59 bytes makes source and target overlap, and a careless front-to-back copy would
    // overwrite fork bytes not yet read.
    const uint32_t end = 120 + 16 + 5;
    ASSERT_EQ(b.size(), end + 40000u);
    EXPECT_EQ(std::vector<uint32_t>({Be32(b, 26), Be32(b, 30), Be32(b, 34)}), (std::vector<uint32_t>{9, 50, end - 50}));
    EXPECT_EQ(std::vector<uint32_t>({Be32(b, 38), Be32(b, 42), Be32(b, 46)}), (std::vector<uint32_t>{2, end, 40000}));
    EXPECT_EQ(b.substr(50, 32), finder);
    EXPECT_EQ(b.substr(8, 16), "TARVONIX        ") << "the filler is kept";
    EXPECT_TRUE(b.substr(end) == fork) << "the fork moved intact";
    EXPECT_EQ(ParseAndCheck(b), (Attrs{{"attr", "value"}}));
    EXPECT_EQ(ReadBack(path_), (Attrs{{"attr", "value"}}));
}

TEST_P(EaStream, HostileHeadersAreRefusedAndLeftAlone)
{
    WriteFile(path_, "");
    ASSERT_EQ(WriteOne("first", "11111"), 5);
    ASSERT_EQ(WriteOne("second", "222"), 3);
    const std::string valid = ReadFile(path_);
    ASSERT_EQ(ParseAndCheck(valid).size(), 2u);

    // Each case spoils one thing in a valid 168-byte file whose values start at 160. Data length
    // 0xFFFFFFF0 added to 160 wraps to 144 in 32 bits, which would look as if it fitted. Value
    // offset 120 points into the records, and a fork length of 100 would end at 268. 81 bytes is
    // one short of header plus Finder bytes.
    const struct Case {
        const char *what;
        std::string bytes;
        int mode;
    } cases[] = {
        {"data length near 4 GiB", [&] { std::string b = valid; PutBe32(b, 100, 0xFFFFFFF0u); return b; }(),
         TARV_EAS_LOCK_WRITE},
        {"value offset past the end", [&] { std::string b = valid; PutBe32(b, 120, 0x7FFFFFF0u); return b; }(),
         TARV_EAS_LOCK_READ},
        {"value offset below data start", [&] { std::string b = valid; PutBe32(b, 120, 120); return b; }(),
         TARV_EAS_LOCK_WRITE},
        {"value length past the value area", [&] { std::string b = valid; PutBe32(b, 124, 0xFFFFFFFFu); return b; }(),
         TARV_EAS_LOCK_READ},
        {"65535 attributes in 200 bytes",
         [&] { std::string b = valid; PutBe16(b, 118, 0xFFFF); b.resize(200, '\0'); return b; }(), TARV_EAS_LOCK_READ},
        {"Finder entry past the end", [&] { std::string b = valid; PutBe32(b, 34, 0xFFFFFF00u); return b; }(),
         TARV_EAS_LOCK_READ},
        {"Finder entry not at 50", [&] { std::string b = valid; PutBe32(b, 30, 40); return b; }(), TARV_EAS_LOCK_READ},
        {"fork past the end", [&] { std::string b = valid; PutBe32(b, 46, 100); return b; }(), TARV_EAS_LOCK_READ},
        {"no Finder descriptor", [&] { std::string b = valid; PutBe32(b, 26, 3); return b; }(), TARV_EAS_LOCK_READ},
        {"81 bytes", valid.substr(0, 81), TARV_EAS_LOCK_READ},
        {"three descriptors, for writing", [&] { std::string b = valid; PutBe16(b, 24, 3); return b; }(),
         TARV_EAS_LOCK_WRITE},
        {"fork not behind the Finder entry, for writing",
         [&] { std::string b = valid; PutBe32(b, 42, 100); return b; }(), TARV_EAS_LOCK_WRITE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path_, c.bytes);
        {
            Fd f(path_);
            TLIBCErrSetCode(0);
            TARVEASTREAM *s = TARVEASOpen(f.fd, c.mode);
            EXPECT_EQ(s, nullptr);
            if (s != nullptr)
                TARVEASClose(s);
            EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_READ);
            // f is still open here, so the lock must have been given up by the failed open itself
            // and not by closing the descriptor.
            EXPECT_TRUE(OtherProcessCanWriteLock(path_)) << "the lock is released";
        }
        EXPECT_TRUE(ReadFile(path_) == c.bytes) << "the file is unchanged";
    }

    // For reading, only the first two descriptors count.
    std::string three = valid;
    PutBe16(three, 24, 3);
    WriteFile(path_, three);
    Fd f(path_);
    Stream s(TARVEASOpen(f.fd, TARV_EAS_LOCK_READ));
    EXPECT_NE(s, nullptr);
}

TEST_P(EaStream, WriteToFdCopiesWhatIsMissing)
{
    const std::string srcPath = dir_ + "/src@TarvEAStream";
    WriteFile(srcPath, "");
    {
        Fd f(srcPath);
        Stream s(TARVEASOpen(f.fd, TARV_EAS_LOCK_WRITE));
        ASSERT_NE(s, nullptr);
        for (auto [n, v] : Attrs{{"a", "src-a"}, {"b", "src-b"}, {"c", "src-c"}})
            ASSERT_EQ(TARVEASWrite(s.get(), n.c_str(), v.data(), static_cast<uint32_t>(v.size()), 0, 0), 5);
    }
    const std::string finder = Pattern(32, 11), fork = Pattern(3000, 5);
    WriteFile(path_, ResourceFile(finder, fork));
    ASSERT_EQ(WriteOne("a", "dst-a"), 5);
    ASSERT_EQ(WriteOne("b", "dst-b"), 5);

    {
        Fd src(srcPath, O_RDWR), dst(path_, O_RDWR);
        // "a" and "b" already exist in the target, and the call returns -3, yet "c" is still
        // copied. The existing values are not replaced.
        EXPECT_EQ(TARVEASWriteToFd(src.fd, dst.fd), -3);
    }
    const std::string b = ReadFile(path_);
    EXPECT_EQ(ParseAndCheck(b), (Attrs{{"a", "dst-a"}, {"b", "dst-b"}, {"c", "src-c"}}));
    EXPECT_EQ(b.substr(50, 32), finder);
    // The fork is looked up through its offset field, since the new records and values have pushed
    // it back from 82.
    EXPECT_TRUE(b.substr(Be32(b, 42)) == fork);
}

TEST_P(EaStream, WriteToFdCopiesWhatTheStreamReadsAs)
{
    // A client's file may carry a name twice, with its values anywhere in the value area:
    // the stream reads the later of the two, and so must the copy.
    struct Case {
        const char *what;
        std::string area;                 // the value area as the client left it
        uint32_t offsetA, lengthA;        // the first record, from the start of the area
        uint32_t offsetB, lengthB;        // the second record, also named "a"
        Attrs expect;
    };
    // The second record decides in each case. In "oneXtwo" it covers 3 bytes from offset 4, giving
    // "two", and X belongs to neither value. In the first case it is empty and still hides
    // "first", so the copy must carry an empty "a" rather than fall back to the earlier value.
    const Case cases[] = {
        {"later value empty", "first", 0, 5, 5, 0, {{"a", ""}}},
        {"both values set", "oneXtwo", 0, 3, 4, 3, {{"a", "two"}}},
        {"values in reverse order", "twoone", 3, 3, 0, 3, {{"a", "two"}}},
        {"both records on the same bytes", "same", 0, 4, 0, 4, {{"a", "same"}}},
    };
    const std::string srcPath = dir_ + "/src@TarvEAStream";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(WriteClientsFile(srcPath, c.area, c.offsetA, c.lengthA, c.offsetB, c.lengthB, 'a'));
        const std::string b = ReadFile(srcPath);
        WriteFile(path_, "");
        {
            Fd src(srcPath, O_RDWR), dst(path_, O_RDWR);
            EXPECT_EQ(TARVEASWriteToFd(src.fd, dst.fd), 0);
        }
        EXPECT_EQ(ParseAndCheck(ReadFile(path_)), c.expect);
        EXPECT_TRUE(ReadFile(srcPath) == b) << "the source is only read";
    }
}

// The suffix comes from the position in Values, so the order of the paths and the names must be
// changed together. "/mnt/ea4" must also match the string SetUp compares with, or no ext4 is
// mounted.
INSTANTIATE_TEST_SUITE_P(OnTmpfsAndExt4, EaStream, ::testing::Values("/tmp/ea", "/mnt/ea4"),
                         [](const auto &info) { return std::string(info.index == 0 ? "Tmpfs" : "Ext4"); });

TEST(EaStreamLock, OtherProcessesAreExcludedWithoutWaiting)
{
    const std::string path = "/tmp/lock@TarvEAStream";
    WriteFile(path, "");
    {
        LockHolder writer(path, TARV_EAS_LOCK_WRITE);
        ASSERT_TRUE(writer.held());
        Fd f(path);
        TLIBCErrSetCode(0);
        EXPECT_EQ(TARVEASOpen(f.fd, TARV_EAS_LOCK_READ), nullptr);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_LOCK);
        // Counting needs the lock as well, so it fails with -1 instead of reporting a number while
        // a writer is active.
        EXPECT_EQ(TARVEASEntryCountGet(f.fd), -1);

        // Once the other process closes its stream, the lock is free while it keeps its
        // descriptor.
        writer.CloseStream();
        Stream s(TARVEASOpen(f.fd, TARV_EAS_LOCK_WRITE));
        EXPECT_NE(s, nullptr);
    }
    {
        LockHolder reader(path, TARV_EAS_LOCK_READ);
        ASSERT_TRUE(reader.held());
        Fd f(path);
        Stream r(TARVEASOpen(f.fd, TARV_EAS_LOCK_READ));
        EXPECT_NE(r, nullptr);
        // Our own read lock is dropped first, so the refusal of the write lock below can only come
        // from the child's.
        r.reset();
        EXPECT_EQ(TARVEASOpen(f.fd, TARV_EAS_LOCK_WRITE), nullptr);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_LOCK);
    }
}

TEST(EaStreamCount, CountsWithoutKeepingALock)
{
    const std::string path = "/tmp/count@TarvEAStream";
    WriteFile(path, "");
    Fd f(path);
    // An empty file counts as no attributes, not as an error.
    EXPECT_EQ(TARVEASEntryCountGet(f.fd), 0);
    {
        Stream s(TARVEASOpen(f.fd, TARV_EAS_LOCK_WRITE));
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(TARVEASWrite(s.get(), "a", "1", 1, 0, 0), 1);
        ASSERT_EQ(TARVEASWrite(s.get(), "b", "2", 1, 0, 0), 1);
    }
    EXPECT_EQ(TARVEASEntryCountGet(f.fd), 2);
    // f stays open, so the probe shows that counting itself released the lock.
    EXPECT_TRUE(OtherProcessCanWriteLock(path));
}

TEST(EaStreamEntry, DroppingTheMiddleEntryChangesOnlyMemory)
{
    const std::string path = "/tmp/drop@TarvEAStream";
    WriteFile(path, "");
    Fd f(path);
    Stream s(TARVEASOpen(f.fd, TARV_EAS_LOCK_WRITE));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(TARVEASWrite(s.get(), "a", "aaa", 3, 0, 0), 3);
    ASSERT_EQ(TARVEASWrite(s.get(), "bb", "bbbbb", 5, 0, 0), 5);
    ASSERT_EQ(TARVEASWrite(s.get(), "ccccc", "ccccccc", 7, 0, 0), 7);
    const std::string before = ReadFile(path);
    // Records 16 + 16 + 20: values at 172, 175 and 180.
    ASSERT_EQ(s->header.dataStart, 172u);

    // The buffer has to take the values that remain, 3 + 7 = 10 bytes. With 9 the call fails and
    // must leave the table as it was.
    unsigned char small[9];
    EXPECT_EQ(TARVEASUpdateEntry(s.get(), 1, small, sizeof(small), 1), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BUF_TOO_SMALL);
    EXPECT_EQ(s->header.attrCount, 3);

    unsigned char buf[10];
    ASSERT_EQ(TARVEASUpdateEntry(s.get(), 1, buf, sizeof(buf), 1), 0);
    // The buffer receives the remaining values packed in table order, without the 5 bytes of "bb".
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), 10), "aaaccccccc");
    EXPECT_EQ(s->header.attrCount, 2);
    // The dropped record took 16 bytes, so data start falls from 172 to 156. The values then lie
    // at 156 and 156 + 3 = 159, where they would go if the new layout were written out.
    EXPECT_EQ(s->header.dataStart, 156u);
    EXPECT_EQ(s->header.dataLength, 10u);
    EXPECT_STREQ(s->entries[0].name, "a");
    EXPECT_EQ(s->entries[0].offset, 156u);
    EXPECT_STREQ(s->entries[1].name, "ccccc");
    EXPECT_EQ(s->entries[1].offset, 159u);
    // The last entry moved down one slot, and the slot it left is cleared so that its name is not
    // referred to twice.
    EXPECT_EQ(s->entries[2].name, nullptr);
    EXPECT_EQ(s->entries[2].offset, 0u);
    EXPECT_EQ(TARVEASSearch(s.get(), "bb"), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NOT_FOUND);
    EXPECT_TRUE(ReadFile(path) == before);
}

TEST(EaStreamSearch, LaterOfTwoEqualNamesWins)
{
    // A foreign file may carry a name twice; search is also case-sensitive.
    TARVEASTREAM s = {};
    // The table is built by hand on the stack and passed only to the search, so it is kept out of
    // a Stream, which would close it.
    TARVEASENTRY e[3] = {};
    char n0[] = "Name", n1[] = "name", n2[] = "Name";
    e[0].name = n0;
    e[1].name = n1;
    e[2].name = n2;
    s.entries = e;
    s.capacity = 3;
    s.header.attrCount = 3;
    s.fd = 0;
    // "Name" stands at 0 and 2, and the higher index is returned. The copy between descriptors
    // relies on the same choice for duplicate names.
    EXPECT_EQ(TARVEASSearch(&s, "Name"), 2);
    EXPECT_EQ(TARVEASSearch(&s, "name"), 1);
    EXPECT_EQ(TARVEASSearch(&s, "NAME"), -1);
}

TEST(EaStreamMove, FailedReadAndWriteGiveTheirResults)
{
    const std::string path = "/tmp/move";
    WriteFile(path, Pattern(100, 1));
    Fd ro(path, O_RDONLY);
    // Clears messages from earlier tests, so the checks below can only match what these calls log.
    tarvtest::SyslogClear();
    // The 100-byte file has 50 bytes from offset 50 on, to be moved to 60. Reading them works on
    // this descriptor, so the failure comes from the write.
    EXPECT_EQ(EASMoveRFork(ro.fd, 50, 60, 0, 1), -5) << "a read-only descriptor cannot be written";
    EXPECT_TRUE(tarvtest::SyslogContains("eas_move_rfork.cpp:")) ;
    EXPECT_TRUE(tarvtest::SyslogContains("(EASMoveRFork) failed to write, reason=Bad file descriptor."));
    Fd wo(path, O_WRONLY);
    // Reading fails here, with the same result -5 as a failed write. Only the log text tells the
    // two apart, which is why it is checked.
    EXPECT_EQ(EASMoveRFork(wo.fd, 50, 60, 0, 0), -5);
    EXPECT_TRUE(tarvtest::SyslogContains("(EASMoveRFork) failed to read, cRead=-1, cToRead=50, reason=Bad file descriptor."));
}

}  // namespace

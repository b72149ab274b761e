// Writes the seed corpora of the fuzz targets whose inputs are stored records and files,
// made by the library's own writers, so that the fuzzers start past the header checks:
//   make_fuzz_seeds <corpus dir>
// Runs inside the appliance sandbox (the writers use fixed system paths).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ea/ea_internal.h"
#include "fuzz_support.h"
#include "tarv/ea.h"
#include "tarv/encoding.h"
#include "tarv/hash.h"
#include "tarv/list.h"
#include "tarv/share.h"
#include "tarv/space.h"
#include "tarv/virtual_space.h"

namespace {

// Set once by main before the first generator runs; Seed builds each path from it.
std::string g_root;

// Writes one corpus file, in a directory named after the target. mkdir creates only the last
// level, so the corpus directory itself must exist already. Its result is not looked at, because
// from a target's second seed on the directory is there.
void Seed(const std::string &target, const std::string &name, const std::string &bytes)
{
    const std::string dir = g_root + "/" + target;
    mkdir(dir.c_str(), 0755);
    fuzz::WriteFile(dir + "/" + name, bytes);
}

// Gives the file's bytes from an offset on. A file that ends before the offset gives an empty
// string, where substr alone would throw.
std::string Tail(const std::string &path, size_t from)
{
    const std::string all = fuzz::ReadFile(path);
    return all.size() > from ? all.substr(from) : std::string();
}

// Builds each share through the library's allocator and packer, so that the seed has the stored
// form the unpacker expects.
void Shares()
{
    struct Row {
        const char *name, *comment, *path, *deny, *rw, *ro;
        int fType, browse, ftp;
        uint32_t status;
        int keyLen;
    };
    const Row rows[] = {
        {"Public", "System default share", "/share/MD0_DATA/Public", "", "", "", 2, 1, 0, 0x10, 0},
        {"homes", "", "/share/homes", "guest", "@administrators,admin", "", 4, 0, 3, 0x140, 0},
        {"Secret", "encrypted folder", "/share/CACHEDEV1_DATA/Secret", "@everyone", "alice", "bob,carol", 4, 1, 7,
         0x7, 32},
    };
    for (const Row &r : rows) {
        // This record only borrows the row's literals, which is why the casts are needed and why
        // it is never freed. The allocated share and its pack are released separately below.
        TARVSHARE t{};
        t.szName = const_cast<char *>(r.name);
        t.szComment = const_cast<char *>(r.comment);
        t.szPath = const_cast<char *>(r.path);
        t.szDenyList = const_cast<char *>(r.deny);
        t.szRWList = const_cast<char *>(r.rw);
        t.szROList = const_cast<char *>(r.ro);
        t.fType = r.fType;
        t.blBrowseable = r.browse;
        t.ftpDisable = r.ftp;
        t.status = r.status;
        t.lenEncKey = r.keyLen;
        TARVSHARE *s = TARVShareAlloc(&t);
        fuzz::Check(s != nullptr, "cannot make a share");
        TARVSHAREPACK *p = TARVShareDBPack(s);
        fuzz::Check(p != nullptr, "cannot pack a share");
        // The packer returns a bare pointer, so the length is taken from the record itself: bytes
        // 44 to 47, lowest byte first. Bytes 0x2c 0x01 0x00 0x00 would give 300. Each byte is
        // widened before its shift, to keep the top one out of the sign bit.
        const uint32_t len = p[44] | (uint32_t{p[45]} << 8) | (uint32_t{p[46]} << 16) | (uint32_t{p[47]} << 24);
        Seed("fuzz_share_unpack", r.name, std::string(reinterpret_cast<char *>(p), len));
        free(p);
        TARVShareFree(s);
    }
}

void Accounts()
{
    // The first three lines have the 7 fields of a passwd line, the last two the 9 of a shadow
    // line. The target gives every input to both unpackers, so each seed can pass only one of
    // them. The ids of -1 and the empty numbers lead into the special cases of the number checks.
    const char *users[][2] = {
        {"passwd-admin", "admin:x:0:0:administrator:/share/homes/admin:/bin/sh"},
        {"passwd-guest", "guest:x:65534:65534:guest:/tmp:/bin/sh"},
        {"passwd-ldap", "ldapuser:x:-1:-1:::"},
        {"shadow-admin", "admin:$1$salt$hash:19000:0:99999:7:::0"},
        {"shadow-locked", "alice:!:19100:99999:99999:7:30:20000:"},
    };
    for (const auto &u : users)
        Seed("fuzz_user_unpack", u[0], u[1]);
    const char *groups[][2] = {
        {"admins", "administrators:x:0:admin,alice"},
        {"everyone", "everyone:x:100:"},
        {"ldap", "ldapgroup:x:-1:"},
    };
    for (const auto &g : groups) {
        // Each group line is stored behind a first byte of 8, 64 or 255 and ends with a zero byte.
        // The cast to unsigned char keeps the last file name at "admins-255" where char is signed;
        // without it the name would end in "--1".
        for (char cb : {'\x08', '\x40', '\xff'})
            Seed("fuzz_group_record", std::string(g[0]) + "-" + std::to_string(static_cast<unsigned char>(cb)),
                 std::string(1, cb) + g[1] + std::string(1, '\0'));
    }
}

void Events()
{
    // {type, level, text}, the user name, then the four strings.
    const std::string sep(1, '\x01');
    // The length 3 is given because the head holds a zero byte, at which a plain C string would
    // end. Five separators follow, also when the last strings are empty, so the number of parts
    // stays the same.
    Seed("fuzz_event_log", "login", std::string("\x03\x01\x00", 3) + sep + "admin" + sep + "alice" + sep + "10.0.0.1" +
                                        sep + "" + sep + "");
    // The first head byte here equals the separator, so the head can only be told apart by its
    // fixed length of three bytes, not by searching for the first separator.
    Seed("fuzz_event_log", "all-markers", std::string("\x01\x03\x03", 3) + sep + "root" + sep + "a" + sep + "b" + sep +
                                              "c" + sep + "d");
    Seed("fuzz_event_log", "long", std::string("\x05\x02\x09", 3) + sep + "backup" + sep + "x" + sep +
                                       std::string(300, 'y') + sep + "z" + sep + "w");
}

void SpaceMeta()
{
    mkdir(SPACE_TMP_DIR, 0755);
    struct Row {
        const char *path, *reuse, *desc;
    };
    // One file with a single record, and one with three that adds quotes inside a description and
    // an empty description.
    const std::vector<std::vector<Row>> files = {
        {{"/dev/md1", "reuse_1", "DataVol1"}},
        {{"/dev/md1", "reuse_1", "DataVol1"},
         {"/dev/vg1/volume_1", "reuse_2", "a \"quoted\" description"},
         {"/dev/md2", "reuse_3", ""}},
    };
    int n = 0;
    for (const auto &rows : files) {
        // The list starts as null and grows by each push. The records are not freed one by one;
        // the list is released as a whole after the dump.
        SPACE_META *list = nullptr;
        for (const Row &r : rows) {
            SPACE_META *m = TARVSpaceMetaAlloc();
            snprintf(m->szPath, sizeof m->szPath, "%s", r.path);
            snprintf(m->szReuseSpaceId, sizeof m->szReuseSpaceId, "%s", r.reuse);
            snprintf(m->szDesc, sizeof m->szDesc, "%s", r.desc);
            TARVSpaceMetaPush(&list, m);
        }
        fuzz::Check(TARVSpaceMetaDump2File(list) == 0, "cannot write the meta file");
        TARVSpaceMetaListFree(list);
        // Read back in the same round, since the next round dumps to the same file. The counter is
        // raised first, so the names start at "meta-1".
        Seed("fuzz_space_meta", "meta-" + std::to_string(++n), fuzz::ReadFile(SPACE_META_FILE));
    }
}

void LayerMap()
{
    mkdir("/etc/space", 0755);
    // Entries left from an earlier run would otherwise end up in the map seeds below, which take
    // the whole file.
    unlink(VSPACE_LAYER_FILE);
    struct Row {
        const char *uuid, *space, *ha, *snap, *fcache, *ref;
    };
    // A null pointer means that the volume lacks this layer; its key is then left out of the hash
    // instead of being set to an empty string. The rows cover a volume without snapshot and cache,
    // one with every layer, and one with only a cache.
    const Row rows[] = {
        {"7c1e2f3a-0001", "/dev/md1", "/dev/mapper/ha1", nullptr, nullptr, "/volume1"},
        {"7c1e2f3a-0002", "/dev/vg2/lv2", "/dev/mapper/ha2", "/dev/mapper/snap2", "/dev/mapper/cache2", "/volume2"},
        {"7c1e2f3a-0003", "/dev/md3", nullptr, nullptr, "/dev/mapper/cachedev3", "/volume3"},
    };
    std::string firstValue;
    for (const Row &r : rows) {
        TLIBSZHASH *h = TLIBCSzHashAlloc(1024);
        TLIBCSzHashSetValue(&h, "SPACE", r.space);
        if (r.ha != nullptr)
            TLIBCSzHashSetValue(&h, "HA", r.ha);
        if (r.snap != nullptr)
            TLIBCSzHashSetValue(&h, "SNAPSHOT_ORG", r.snap);
        if (r.fcache != nullptr)
            TLIBCSzHashSetValue(&h, "FCACHE", r.fcache);
        TLIBCSzHashSetValue(&h, "REFERENCE", r.ref);
        fuzz::Check(TARVVirtualSpaceLayerSet(r.uuid, h) == 0, "cannot write a layer entry");
        char *text = TARVVirtualSpaceLayerEntryTostr(h);
        // Keeps a copy of the first row's text for the map seeds, as text itself is freed at the
        // end of the round.
        if (firstValue.empty())
            firstValue = text;
        // Same three parts as the map seeds below: an entry's text, a map and a search key. The
        // two separators side by side make the map empty.
        Seed("fuzz_layer_map", std::string("entry-") + r.uuid, std::string(text) + "\x01\x01" + r.uuid);
        free(text);
        TLIBCSzHashFree(h);
    }
    // Read only after the loop, when the file holds the entries of all rows.
    const std::string map = fuzz::ReadFile(VSPACE_LAYER_FILE);
    // The three map seeds differ only in the key: the uuid of the second row, the space of the
    // third and the reference of the second.
    Seed("fuzz_layer_map", "map-by-uuid", firstValue + "\x01" + map + "\x01" + "7c1e2f3a-0002");
    Seed("fuzz_layer_map", "map-by-space", firstValue + "\x01" + map + "\x01" + "/dev/md3");
    Seed("fuzz_layer_map", "map-by-reference", firstValue + "\x01" + map + "\x01" + "/volume2");
}

// Writes one block for each pair of version and RAID count, nine in all, to a plain file that
// stands in for a disk, and cuts the written bytes out again. Two older layouts are then put
// together by hand.
void SuperBlocks()
{
    fuzz::WritePortDefaults();
    const char *disk = "/dev/sdc";
    TLIBSZLIST *disks = TLIBCSzListAlloc(128);
    TLIBCSzListPush(&disks, disk);
    for (uint32_t version : {3u, 4u, 5u}) {
        for (int raids : {0, 1, 3}) {
            // Filled with a mark, so that the block's end shows.
            fuzz::WriteFile(disk, std::string(TARV_BLOCK_OFFSET + 4096, 'M'));
            TARV_BLOCK *b = TARVSpaceBlockAlloc();
            TARVSpaceBlockReset(b);
            snprintf(b->szMagic, sizeof b->szMagic, "%s", TARV_BLOCK_MAGIC);
            b->version = version;
            b->spaceType = 2;
            snprintf(b->szSpacePath, sizeof b->szSpacePath, "/volume%d", raids + 1);
            snprintf(b->szReuseSpaceId, sizeof b->szReuseSpaceId, "reuse_%d", raids + 1);
            snprintf(b->szDesc, sizeof b->szDesc, "DataVol%d", raids + 1);
            // The RAID count drives the optional parts: 0 gives a block without LVM, 1 adds the
            // volume group, and 3 also sets the cross-enclosure flag and a cache with its UUID.
            b->isCrossEBox = raids > 1;
            b->cacheMode = raids == 3 ? 1 : TARV_BLOCK_CACHE_NONE;
            if (raids == 3)
                snprintf(b->szCacheUUID, sizeof b->szCacheUUID, "cache-uuid-1");
            b->hasLVM = raids > 0;
            if (raids > 0) {
                snprintf(b->szVGPath, sizeof b->szVGPath, "/dev/vg%d", raids);
                snprintf(b->szVGUUID, sizeof b->szVGUUID, "vg-uuid-%d", raids);
            }
            // Must agree with the number of UUIDs pushed in the loop below.
            b->designedPVCount = static_cast<uint32_t>(raids);
            for (int i = 0; i < raids; ++i)
                TLIBCSzListPush(&b->pRaidUUIDs, ("a1b2c3d4:e5f60718:293a4b5c:6d7e8f9" + std::to_string(i)).c_str());
            fuzz::Check(TARVSpaceDiskBlockSet(disks, b) == 0, "cannot write a block");
            TARVSpaceBlockFree(b);
            std::string bytes = Tail(disk, TARV_BLOCK_OFFSET);
            // Cuts off the marks behind the block. This relies on the block's own last byte not
            // being an 'M'. If nothing but marks were found, npos + 1 would wrap to 0 and leave an
            // empty string.
            bytes.resize(bytes.find_last_not_of('M') + 1);
            Seed("fuzz_super_block", "v" + std::to_string(version) + "-raids" + std::to_string(raids), bytes);
        }
    }
    TLIBCSzListFree(disks);
    // The early layouts only the reader knows: version 1 little-endian, version 2.
    auto text = [](const char *s, size_t width) {
        std::string out(s);
        out.resize(width, '\0');
        return out;
    };
    // Highest byte first, so 1 becomes 00 00 00 01. Each cast keeps only the low 8 bits of the
    // shifted value.
    auto be = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    // Lowest byte first, so 1 becomes 01 00 00 00.
    auto le = [](uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    };
    // Fields follow each other without padding: 64 + 4 + 4 + 256 + 4 + 128 + 256 + 4 make 720
    // bytes. A changed width would shift every field behind it.
    Seed("fuzz_super_block", "v1-little-endian",
         text(TARV_BLOCK_MAGIC, 64) + le(1) + le(1) + text("/volume1", 256) + le(1) + text("/dev/vg1", 128) +
             text("vg-uuid-1", 256) + le(1));
    // Big-endian, and like version 1 up to the volume group's UUID at byte 460. Behind it come two
    // numbers and two UUID fields of 64 bytes, 852 bytes in total.
    Seed("fuzz_super_block", "v2",
         text(TARV_BLOCK_MAGIC, 64) + be(2) + be(1) + text("/volume1", 256) + be(1) + text("/dev/vg1", 128) +
             text("vg-uuid-1", 256) + be(2) + be(2) + text("raid-uuid-1", 64) + text("raid-uuid-2", 64));
}

// {flags, entry, position, value length, name length}, name, value, then the file.
std::string EaInput(uint8_t flags, uint8_t entry, uint16_t position, const std::string &name, const std::string &value,
                    const std::string &file)
{
    // The position takes two bytes, high one first, so 40 becomes 0x00 0x28. Value and name
    // lengths take one byte each, so neither string may be longer than 255 bytes; a longer one
    // would have its length cut and the parts behind it split at the wrong place.
    std::string out{static_cast<char>(flags), static_cast<char>(entry), static_cast<char>(position >> 8),
                    static_cast<char>(position), static_cast<char>(value.size()), static_cast<char>(name.size())};
    return out + name + value + file;
}

// Makes the stored files in one memory file, by turns of load, write and bytes, and then wraps
// them in the target's input format. The three helpers share the descriptor, so each load must
// come before the write that builds on it.
void EaStreams()
{
    const int fd = memfd_create("seed", MFD_CLOEXEC);
    auto load = [&](const std::string &bytes) {
        // Without the truncation a shorter content would keep the tail of the one before it.
        ftruncate(fd, 0);
        pwrite(fd, bytes.data(), bytes.size(), 0);
    };
    auto bytes = [&]() {
        // Seeking to the end gives the size and moves the file offset; pread takes its own offset
        // and still reads from the start.
        std::string out(static_cast<size_t>(lseek(fd, 0, SEEK_END)), '\0');
        pread(fd, out.data(), out.size(), 0);
        return out;
    };
    auto write = [&](const std::vector<std::pair<std::string, std::string>> &attrs) {
        TARVEASTREAM *s = TARVEASOpen(fd, TARV_EAS_LOCK_WRITE);
        fuzz::Check(s != nullptr, "cannot open a seed stream");
        // A write must report the full length of its value, which is 0 for an empty one. The
        // stream is closed before bytes reads the file.
        for (const auto &[n, v] : attrs)
            fuzz::Check(TARVEASWrite(s, n.c_str(), v.data(), static_cast<uint32_t>(v.size()), 0, TARV_EAS_REPLACE) ==
                            static_cast<int>(v.size()),
                        "cannot write a seed attribute");
        TARVEASClose(s);
    };
    load("");
    write({{"user.comment", "hello"}});
    const std::string one = bytes();
    load("");
    // The length 36 keeps the zero bytes in the value; it takes in the two written ones and the
    // literal's own terminator.
    write({{"com.apple.metadata:kMDItemWhereFroms",
            std::string("bplist00\xa1\x01_\x10\x1ahttp://example.com/a\0\0", 36)},
           {"user.tag", "red"},
           {"com.apple.quarantine", "0081;5f000000;Safari;"}});
    const std::string three = bytes();
    load("");
    // An attribute without any data next to one of 300 bytes, more than a one-byte length can
    // express.
    write({{"a", ""}, {"b", std::string(300, 'b')}});
    const std::string withEmpty = bytes();

    // A resource file from a client: the Finder entry of 32 bytes and a fork behind it.
    std::string res(82, '\0');
    // The 82 bytes are a head of 26, two entries of 12 and the 32 Finder bytes: 26 + 24 + 32. The
    // offsets used below follow from this sum.
    auto put32 = [&](size_t at, uint32_t v) { EasPut32(reinterpret_cast<unsigned char *>(&res[at]), v); };
    put32(0, TARV_EAS_MAGIC);
    put32(4, TARV_EAS_VERSION);
    memcpy(&res[8], TARV_EAS_FILLER, 16);
    // The number of entries, which must match the two written below; each is an id, an offset and
    // a length.
    EasPut16(reinterpret_cast<unsigned char *>(&res[24]), 2);
    put32(26, TARV_EAS_FINDER_ID);
    put32(30, TARV_EAS_FINDER_OFFSET);
    put32(34, TARV_EAS_FINDER_SIZE);
    put32(38, TARV_EAS_RFORK_ID);
    // The fork starts right behind the Finder bytes, where the string appended below lands.
    put32(42, TARV_EAS_FINDER_OFFSET + TARV_EAS_FINDER_SIZE);
    put32(46, 40);
    memcpy(&res[50], "TEXTttxt", 8);
    // Must stay exactly 40 bytes long, the length stored in the fork's entry.
    res += std::string("resource fork bytes of forty bytes long.", 40);
    // The untouched bytes in res become a seed of their own below; this round makes a second one,
    // after the library has written to such a file.
    load(res);
    write({{"user.after", "fork moved"}});
    const std::string resWritten = bytes();

    const char *seed = "fuzz_ea_stream";
    Seed(seed, "empty-new", EaInput(0, 0, 0, "user.new", "value", ""));
    // Three bytes at position 2 of "hello" end exactly at its old end, 2 + 3 = 5, so the value
    // changes without growing. The seeds with 4 in their flags leave the name empty and give an
    // entry number instead.
    Seed(seed, "one-replace", EaInput(TARV_EAS_REPLACE | 4, 0, 2, "", "XYZ", one));
    Seed(seed, "one-new", EaInput(0, 0, 0, "user.other", "v", one));
    Seed(seed, "three-replace-middle", EaInput(TARV_EAS_REPLACE | 4, 1, 0, "", "blue", three));
    // Position 40 lies behind the end of every value in this file, the longest having 36 bytes, so
    // the write has to grow the value and leaves a gap before the new bytes.
    Seed(seed, "three-grow-last", EaInput(TARV_EAS_REPLACE | 4, 2, 40, "", "tail", three));
    // The file holds no attribute of this name, so the must-exist flag meets a missing one.
    Seed(seed, "three-must-exist", EaInput(TARV_EAS_MUST_EXIST, 0, 0, "user.none", "x", three));
    Seed(seed, "empty-value", EaInput(TARV_EAS_REPLACE | 4, 0, 0, "", "now", withEmpty));
    Seed(seed, "resource-file", EaInput(0, 0, 0, "user.first", "on a resource file", res));
    Seed(seed, "resource-written", EaInput(TARV_EAS_REPLACE | 4, 0, 0, "", "changed", resWritten));
    close(fd);
}

// Inputs the targets found (foreign files no writer of the library makes), kept so that
// every run starts from them; each has its regression test in the normal suite.
void Findings()
{
    auto decoded = [](const std::string &text) {
        // Base64 text is longer than what it decodes to, 4 characters for at most 3 bytes, so a
        // buffer of the text's size is enough. n passes that size in and comes back as the decoded
        // length, to which the string is then cut.
        std::string out(text.size(), '\0');
        int n = static_cast<int>(out.size());
        fuzz::Check(TARVEncodingBase64Decode(text.c_str(), static_cast<int>(text.size()),
                                             reinterpret_cast<unsigned char *>(out.data()), &n) == 1,
                    "a finding is no Base64");
        out.resize(static_cast<size_t>(n));
        return out;
    };
    // A name twice, the values apart: the copy held the earlier value, not the one read.
    Seed("fuzz_ea_stream", "found-copy-of-a-name-twice",
         decoded("UQAAAAEJdXNlcigBAAAAAAAAFgcAegAATWFjIE9TIFggICAgICAgIAACAAAACQAAADIAAADmAAAAAgAAARgAAAAAAAAAAAAAAAAA"
                 "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAEFUVFIAAAAAAAABGAAAANwAAAA8AAAAAcAAAAAAAAAAAAAAAwAAANwAAAAAACUkY29t"
                 "LmFwcGxlLm1ldGFkYXRhOmtNREl0ZW1XaGVyZUZyb21zAAAAAQAAAAABdQAJAHNlci50YWcAAAABAwAAAAAAAAAAAAAAAAAAAAAV"
                 "AAAVY29tLhRwcGxlLnF1YXJhbnRpbmUAYnBsaXN0MDOhAV8QGmh0dHA6Ly9leGFtcGxlLmNvbS9hAAAAcjAwO1NhZmFyaTs="));
    // A gap behind the records, empty values and fork: the write left the file short of data start.
    Seed("fuzz_ea_stream", "found-gap-behind-the-records",
         decoded("AQYAAAAAAAAAAAAAAP8AAGMgT1MgWCAgICAgICAgAAIAAAAJAAAAMgAAAGMAAAACAAAAlQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
                 "AAAAAAAAAAAAAAAAAAAAQVRUUgAAAAAAAACVAAAAkAAAAAAAAAAADwAAAAAJAAAAAAABAAAAkAAAAAAAAAEhAAAAAAAAAAD/////"
                 "/////y5jbw=="));
    // A reuse id longer than the record holds: the filter compared the uncut value.
    Seed("fuzz_space_meta", "found-reuse-id-past-its-field",
         decoded("Wy9kZXYvbWwxXQoJZWQiY3MgPURhdGFWb2wxIgoJIHJldi9tbDFdCgllZCJjcyA9RGF0YVZvbDEiCgkgcmV1c2Vfc3BhY2VfaWQ9"
                 "InJldXNl////////////////////////////////////////////////////////////////////////////////////////////"
                 "//////////////////////////////////////////////////////9fc3BhY2VfaWQ9InJlMSIK"));
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
        return 2;
    }
    // Must come before the generators, as Seed would otherwise build its paths from an empty root.
    g_root = argv[1];
    Shares();
    Accounts();
    Events();
    SpaceMeta();
    LayerMap();
    SuperBlocks();
    EaStreams();
    Findings();
    return 0;
}

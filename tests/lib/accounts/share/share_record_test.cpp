/*
 * Pins down the share record in three forms: the block allocated from a template, its packed
 * bytes, and the smb.conf keys it is read from. The golden bytes tie the first tests together: one
 * packs to them and unpacks them again, the next damages them one spot at a time and expects a
 * refusal. Other tests call the name, everyone-access and default-status rules directly. The
 * fixture at the end feeds key=value pairs to the section reader. Error codes are read right after
 * the call that set them, because the next call may change them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/guard.h"
#include "share/share_internal.h"
#include "share_fixture.h"
#include "tarv/error.h"
#include "tarv/hash.h"
#include "tarv/share.h"

namespace {

using shares::ShareOwner;
using shares::Template;

// Writes each word low byte first whatever the host's byte order: 0x140 becomes 40 01 00 00, as
// the shifts by 0, 8, 16 and 24 are each cut to one byte.
std::vector<unsigned char> Le(std::initializer_list<uint32_t> words)
{
    std::vector<unsigned char> out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<unsigned char>(w >> (8 * i)));
    return out;
}

// The 14 words take 56 bytes and the strings 5, which gives the 61 stored in the word at byte 44.
// With offsets counted from byte 4, 52 means byte 56, where the path starts, and 55 means byte 59,
// the name.
std::vector<unsigned char> GoldenPack()
{
    // Offsets count from byte 4; the strings are "/v" at 52 and "a" at 55, and every
    // empty field points at the name's NUL, the record's last byte (56).
    std::vector<unsigned char> v = Le({0, 55, 56, 52, 56, 56, 56, 2, 1, 5, 0x140, 61, 57, 32});
    // The length 5 is needed: without it the string would end at the first NUL, after "/v".
    for (char c : std::string("/v\0a\0", 5))
        v.push_back(static_cast<unsigned char>(c));
    return v;
}

TEST(ShareRecord, PackIsTheAppliancesLayoutAndUnpacksBack)
{
    TARVSHARE t = Template("a", "/v");
    // The numbers all differ, so two fields swapped in the packed layout would show in the
    // comparison.
    t.fType = 2;
    t.blBrowseable = 1;
    t.ftpDisable = 5;
    t.status = 0x140;
    t.lenEncKey = 32;
    ShareOwner share(TARVShareAlloc(&t));
    ASSERT_NE(share.p, nullptr);
    // The empty fields all share the block's last byte.
    EXPECT_EQ(share.p->szComment, reinterpret_cast<char *>(share.p) + share.p->cbUsed - 1);
    EXPECT_EQ(share.p->szROList, share.p->szComment);

    TARVSHAREPACK *pack = TARVShareDBPack(share.p);
    ASSERT_NE(pack, nullptr);
    const std::vector<unsigned char> golden = GoldenPack();
    EXPECT_EQ(std::vector<unsigned char>(pack, pack + golden.size()), golden);

    // Into a larger record: its allocation is kept.
    TARVSHARE big = Template("a-much-longer-name", "/volume1/a/much/longer/path");
    big.szComment = const_cast<char *>("a comment that takes room");
    ShareOwner back(TARVShareAlloc(&big));
    ASSERT_NE(back.p, nullptr);
    // Noted before the unpack, which gets the address of the pointer and so could put another
    // block there.
    const int cbBig = back.p->cbAlloc;
    ASSERT_EQ(TARVShareDBUnPack(pack, &back.p), 0);
    free(pack);
    EXPECT_EQ(back.p->cbAlloc, cbBig);
    EXPECT_STREQ(back.p->szName, "a");
    EXPECT_STREQ(back.p->szPath, "/v");
    // The target held a long comment before, so this shows that nothing of the old strings shines
    // through in the reused block.
    EXPECT_STREQ(back.p->szComment, "");
    EXPECT_STREQ(back.p->szDenyList, "");
    EXPECT_EQ(back.p->fType, 2);
    EXPECT_EQ(back.p->blBrowseable, 1);
    EXPECT_EQ(back.p->ftpDisable, 5);
    EXPECT_EQ(back.p->status, 0x140u);
    EXPECT_EQ(back.p->lenEncKey, 32);
    // And it packs again to the same bytes.
    TARVSHAREPACK *again = TARVShareDBPack(back.p);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(again, again + golden.size()), golden);
    free(again);
}

// Each case starts from a fresh golden pack and breaks one thing, so a refusal can be put down to
// that one change.
TEST(ShareRecord, UnpackRefusesAnythingButAWholePack)
{
    struct Case {
        const char *what;
        std::vector<unsigned char> value;
        bool wholeBuffer;  // the value's own length covers what its total-length word says
    };
    std::vector<Case> cases;
    std::vector<unsigned char> v = GoldenPack();
    // 40 bytes end before the total-length word at byte 44, so this value can be refused only by
    // the size passed in.
    cases.push_back({"short", std::vector<unsigned char>(v.begin(), v.begin() + 40), false});
    v = GoldenPack();
    v[44] = 99;
    cases.push_back({"total length word past the value", v, false});
    v = GoldenPack();
    // 20 is less than the 56 bytes of the words themselves, so such a record could not even hold
    // its fixed part.
    v[44] = 20;
    cases.push_back({"total length word below the words", v, true});
    v = GoldenPack();
    // Counted from byte 4 this is byte 204, far past the 61 bytes of the record.
    v[12] = 200;  // the path's offset
    cases.push_back({"offset outside", v, true});
    v = GoldenPack();
    // Counted from byte 4 this is byte 14, so the name would be read out of the numbers.
    v[4] = 10;  // the name's offset inside the words
    cases.push_back({"offset in the words", v, true});
    v = GoldenPack();
    v.back() = 'x';
    cases.push_back({"no final NUL", v, true});
    v = GoldenPack();
    // The value is now 62 bytes while its word still says 61: the last byte that counts is the x
    // at 60, and the NUL sits at 61.
    v.insert(v.end() - 1, 'x');  // one byte more than the word says: the NUL lies outside
    cases.push_back({"NUL only past the total length", v, true});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Null at the start of each case, so a record handed out despite the refusal would be
        // noticed.
        TARVSHARE *out = nullptr;
        EXPECT_EQ(tarv::share::ShareDBUnPackBounded(c.value.data(), static_cast<int>(c.value.size()), &out), -1);
        EXPECT_EQ(out, nullptr);
        // The public form trusts the word for the length, so it is given only values that
        // are at least that long.
        if (c.wholeBuffer) {
            EXPECT_EQ(TARVShareDBUnPack(c.value.data(), &out), -1);
            EXPECT_EQ(out, nullptr);
        }
    }
    // The untouched pack goes through the same bounded call, which shows that the refusals above
    // come from the damage and not from the pack itself.
    const std::vector<unsigned char> good = GoldenPack();
    TARVSHARE *out = nullptr;
    ASSERT_EQ(tarv::share::ShareDBUnPackBounded(good.data(), static_cast<int>(good.size()), &out), 0);
    EXPECT_STREQ(out->szName, "a");
    TARVShareFree(out);
}

TEST(ShareRecord, AllocRefusesWhatNoShareMayHold)
{
    // The long name has 33 characters, one over the limit. In smb.conf a line break would start a
    // new parameter line, and a backslash at the end of a line joins the next line to it, so
    // neither may be in a stored value.
    struct Case {
        const char *name, *path, *comment;
        int code;
    } cases[] = {
        {"data", "v", nullptr, TLIB_ERR_SHARE_PATH},
        {"abcdefghijklmnopqrstuvwxyz0123456", "/v", nullptr, TLIB_ERR_SHARE_NAME},
        {"data", "/v", "line\n\troot preexec=/bin/x", TLIB_ERR_BAD_PARAMETER},
        {"data", "/v", "carriage\rreturn", TLIB_ERR_BAD_PARAMETER},
        {"data", "/volume1/data\\", nullptr, TLIB_ERR_BAD_PARAMETER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name + std::string(" ") + c.path);
        TARVSHARE t = Template(c.name, c.path);
        t.szComment = const_cast<char *>(c.comment);
        EXPECT_EQ(TARVShareAlloc(&t), nullptr);
        EXPECT_EQ(TLIBCErrGet(), c.code);
    }
    TARVSHARE t = Template("data", "/v");
    // This is also what ShareFTypeGetFromConf returns for a pair it cannot map, so a failed lookup
    // cannot end up in a record.
    t.fType = -1;
    EXPECT_EQ(TARVShareAlloc(&t), nullptr);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST(ShareRecord, ShareNameRule)
{
    // 32 characters but 64 bytes: the name is valid, while 33 plain letters are not, so the limit
    // counts characters and not bytes.
    std::string twoByte;
    for (int i = 0; i < 32; ++i)
        twoByte += "\xC3\xA9";  // é
    struct Case {
        std::string name;
        int valid;
    } cases[] = {
        {twoByte, 1},
        {std::string(33, 'a'), 0},
        {std::string(32, 'a'), 1},
        {" a", 0},
        {"a ", 0},
        {"-a", 0},
        {"a/b", 0},
        {"a:b", 0},
        {"a%b", 0},
        {"a\tb", 0},
        {"", 0},
        {"a-", 1},
        {"\xC3\xA9", 1},
        {"x.y_z", 1},
        {"my data", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BlTLIBIsShareName(c.name.c_str()), c.valid) << "[" << c.name << "]";
    EXPECT_EQ(BlTLIBIsShareName(nullptr), 0);
}

TEST(ShareRecord, EveryoneAccessPairs)
{
    EXPECT_EQ(ShareFTypeGetFromConf("yes", "yes"), 2);
    EXPECT_EQ(ShareFTypeGetFromConf("yes", "no"), 1);
    EXPECT_EQ(ShareFTypeGetFromConf("no", "no"), 4);
    EXPECT_EQ(ShareFTypeGetFromConf("no", "yes"), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_SYSTEM);
    // This function takes the lower-case words only. The section reader is more lenient, as the
    // cases with "True" and "off" further down show.
    EXPECT_EQ(ShareFTypeGetFromConf("Yes", "yes"), -1);
    char guest[4], writeable[4];
    // Where two bits are set, the higher one decides: 6 is 4 + 2 and is written like 4, and 3 is 2
    // + 1 and is written like 2.
    struct Case {
        int type;
        const char *guest, *writeable;
    } cases[] = {{4, "no", "no"}, {6, "no", "no"}, {2, "yes", "yes"}, {3, "yes", "yes"}, {1, "yes", "no"}};
    for (const Case &c : cases) {
        ASSERT_EQ(ShareFTypeSetToConf(c.type, guest, writeable, 4, 4), 0) << c.type;
        EXPECT_STREQ(guest, c.guest) << c.type;
        EXPECT_STREQ(writeable, c.writeable) << c.type;
    }
    EXPECT_EQ(ShareFTypeSetToConf(8, guest, writeable, 4, 4), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_SHARE_FTYPE);
    // "yes" needs 4 bytes with its NUL, so a guest buffer of 3 is refused.
    EXPECT_EQ(ShareFTypeSetToConf(1, guest, writeable, 3, 4), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST(ShareRecord, DefaultStatusOfNames)
{
    // The name is matched in any case, and for the photo share the setting changes one bit only:
    // 0x30 with "yes", 0x20 with "no".
    struct Case {
        const char *defaults;
        const char *name;
        uint32_t status;
    } cases[] = {
        {"support_usb_volume=\"yes\"\n", "data", 0x80},
        {"supportphoto=\"yes\"\n", "Photo", 0x30},
        {"supportphoto=\"no\"\n", "Photo", 0x20},
        {"", "HOMES", 0x30},
        {"", "data", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name + std::string(" ") + c.defaults);
        shares::WriteDefaults(c.defaults);
        EXPECT_EQ(TARVShareDefaultStatusGet(c.name), c.status);
    }
}

class ShareFromConf : public ::testing::Test {
protected:
    void SetUp() override { shares::Write("[global]\n\tworkgroup=WG\n"); }

    // The record of a section given as key=value pairs.
    static TARVSHARE *FromConf(const char *name, std::initializer_list<std::pair<const char *, const char *>> keys)
    {
        // The hash lives only for this call, so the returned record has to stand on its own. The
        // caller owns it and puts it into a ShareOwner.
        tarv::HashOwner hash(TLIBCSzHashAlloc(1024));
        for (const auto &[k, v] : keys)
            TLIBCSzHashSetValue(hash.addr(), k, v);
        return ShareAllocFromConf(name, hash.p);
    }
};

TEST_F(ShareFromConf, AccessListsAndEveryoneAccess)
{
    // The user lists are settled before the guest pair: @users in the deny list gives 4 and in the
    // write list 2, whatever the pair says. Only without them does the pair count, and anything
    // that is not a valid pair falls back to 4, no access. The name "missing" is dropped from the
    // read list.
    struct Case {
        const char *what;
        std::initializer_list<std::pair<const char *, const char *>> keys;
        const char *deny, *rw, *ro;
        int fType;
    } cases[] = {
        {"forbidden beats invalid users",
         {{"path", "/v"}, {"invalid users", "u2"}, {"forbidden", "u1"}, {"guest ok", "yes"}, {"writeable", "no"}},
         "u1", "", "", 1},
        {"deny of @users gives no access whatever guest ok says",
         {{"path", "/v"}, {"invalid users", "@users"}, {"guest ok", "yes"}, {"writeable", "yes"}},
         "@users", "", "", 4},
        {"@users writing and reading gives read-write",
         {{"path", "/v"}, {"write list", "u1,@users"}, {"read list", "@users,missing"}, {"guest ok", "no"},
          {"writeable", "no"}},
         "", "u1,@users", "@users", 2},
        {"guest no with writeable yes gives no access, never guest access",
         {{"path", "/v"}, {"read list", "u2"}, {"guest ok", "no"}, {"writeable", "yes"}},
         "", "", "u2", 4},
        {"no guest ok gives no access", {{"path", "/v"}, {"writeable", "yes"}}, "", "", "", 4},
        {"a value Samba does not take gives no access", {{"path", "/v"}, {"guest ok", "maybe"}}, "", "", "", 4},
        {"Samba's spellings of yes and no", {{"path", "/v"}, {"guest ok", "True"}, {"writeable", "off"}}, "", "", "",
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ShareOwner share(FromConf("data", c.keys));
        ASSERT_NE(share.p, nullptr) << std::hex << TLIBCErrGet();
        EXPECT_STREQ(share.p->szDenyList, c.deny);
        EXPECT_STREQ(share.p->szRWList, c.rw);
        EXPECT_STREQ(share.p->szROList, c.ro);
        EXPECT_EQ(share.p->fType, c.fType);
    }
    // The pair no/yes does not fail the whole share. It becomes no access, and this log line is
    // the trace it leaves.
    EXPECT_TRUE(tarvtest::SyslogContains("unknown error!! guest ok = no, writeable = yes"));
}

TEST_F(ShareFromConf, EncryptionBrowseAndStatusKeys)
{
    // A known encryption value also decides whether the share is listed: "show" lists it despite
    // browseable=no, and "hide" and "no" hide it without that key. An unknown value such as
    // "maybe" is ignored, so browseable counts again. A key length that is not given is 32.
    struct Case {
        const char *name;
        std::initializer_list<std::pair<const char *, const char *>> keys;
        uint32_t status;
        int browseable;
        int lenEncKey;
    } cases[] = {
        {"data", {{"path", "/v"}, {"encryption", "no"}, {"lenEncKey", "16"}}, 0x3, 0, 16},
        {"data", {{"path", "/v"}, {"encryption", "show"}, {"browseable", "no"}}, 0x3, 1, 32},
        {"data", {{"path", "/v"}, {"encryption", "hide"}, {"autodecrypt", "yes"}}, 0x6, 0, 32},
        {"data", {{"path", "/v"}, {"encryption", "yes"}}, 0x2, 1, 32},
        {"data", {{"path", "/v"}, {"encryption", "maybe"}, {"browseable", "no"}}, 0, 0, 32},
        // Samba hides the share for "NO" too; a value it does not take leaves it listed.
        {"data", {{"path", "/v"}, {"browseable", "NO"}}, 0, 0, 32},
        {"data", {{"path", "/v"}, {"browseable", "maybe"}}, 0, 1, 32},
        // A service share is never encrypted.
        {"photo", {{"path", "/v"}, {"encryption", "no"}, {"lenEncKey", "16"}}, 0x30, 1, 32},
        {"data",
         {{"path", "/v"}, {"fileindex", "yes"}, {"edit tarvacl", "yes"}, {"enable recycle bin", "yes"},
          {"recycle bin admin only", "yes"}, {"hide unreadable", "yes"}, {"mediaindex", "no"}},
         0x7C0, 1, 32},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.status));
        ShareOwner share(FromConf(c.name, c.keys));
        ASSERT_NE(share.p, nullptr) << std::hex << TLIBCErrGet();
        EXPECT_EQ(share.p->status, c.status);
        EXPECT_EQ(share.p->blBrowseable, c.browseable);
        EXPECT_EQ(share.p->lenEncKey, c.lenEncKey);
    }
    ShareOwner ftp(FromConf("data", {{"path", "/v"}, {"ftp disable list", "yes"}, {"ftp disable download", "yes"}}));
    ASSERT_NE(ftp.p, nullptr);
    // Both switches share one number: 5 is 4 + 1, two bits set.
    EXPECT_EQ(ftp.p->ftpDisable, 5);
}

TEST_F(ShareFromConf, RecordsTheCacheCannotHoldAreRefused)
{
    // One character over the limit of 32, so a section edited by hand meets the same name rule as
    // a record made from a template.
    const std::string longName(33, 'n');
    EXPECT_EQ(FromConf("data", {{"path", "v"}}), nullptr);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_SHARE_PATH);
    EXPECT_EQ(FromConf(longName.c_str(), {{"path", "/v"}}), nullptr);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_SHARE_NAME);
}

}  // namespace

// The share access map writer against the real smb.conf reader and the map reader.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "share_fixture.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/share.h"
#include "tarv_test.h"

using shares::ShareOwner;
using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

namespace {

// Exercises TARVShareMapSet by seeding smb.conf and the map, calling the writer, then checking the
// map's text and, in places, what TARVShareMapGet reads back. The first argument names the section
// to replace, the record carries the new name, and the last argument is a guid. With a guid the
// share's own section holds just a pointer, and the properties go in the section named by the
// guid. Each test starts without a map, so its contents come from that test alone.
const char *kMap = "/usr/tarv/etc/share_right.map";

// The volume in the path decides the outcome: docs is internal and gets no map entry, while the
// USB and SATA shares do. Shares a and b have a read list and c has a comment, which shows what is
// taken from smb.conf.
const char *kConf =
    "[global]\n\tworkgroup=WG\n"
    "[docs]\n\tpath=/volume1/docs\n"
    "[a]\n\tpath=/volumeUSB1/usbshare1\n\tread list=u1\n"
    "[b]\n\tpath=/volumeUSB1/usbshare1\n\tread list=u1\n"
    "[c]\n\tpath=/volumeUSB1/usbshare1\n\tcomment=see\n"
    "[sata]\n\tpath=/volumeSATA1/satashare1\n"
    "[media]\n\tpath=/volumeUSB2/usbshare2\n";

// The sections of the map in order, each header with its lines.
std::string Section(const std::string &map, const std::string &name)
{
    const std::string header = "[" + name + "]\n";
    const auto at = map.find(header);
    if (at == std::string::npos)
        return "<none>";
    // Searching for the newline before the next header and adding one keeps the body's last
    // newline. In "[a]\nx\n[b]\n" the header is 4 long and the match is at 5, so 5 + 1 - 4 = 2
    // characters, "x\n", are returned.
    const auto end = map.find("\n[", at + header.size());
    return map.substr(at + header.size(), end == std::string::npos ? std::string::npos : end + 1 - at - header.size());
}

int Count(const std::string &text, const std::string &what)
{
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class ShareMapSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        shares::Write(kConf, "supportphoto=\"yes\"\nmaxdisks=\"4\"\n");
        ::unlink(kMap);
    }
    static TARVSHARE Record(const char *name, uint32_t status = 0)
    {
        // The template sets no read list or comment, so either one seen in the map came from
        // smb.conf.
        TARVSHARE t = shares::Template(name, "/volumeUSB1/usbshare1");
        t.status = status;
        return t;
    }
};

TEST_F(ShareMapSet, RenameReplacesAnOlderSectionOfTheNewName)
{
    WriteFile(kMap, "[a]\n\tdisplay name=a\n\tpath=/volumeUSB1/usbshare1\n[b]\n\tdisplay name=old b\n\tpath=/x\n");
    const TARVSHARE b = Record("b");
    ASSERT_EQ(TARVShareMapSet("a", &b, nullptr), 0);
    const std::string map = ReadFile(kMap);
    EXPECT_EQ(Count(map, "[b]\n"), 1);
    EXPECT_EQ(Section(map, "a"), "<none>");
    const std::string body = Section(map, "b");
    for (const char *line : {"\tdisplay name=b\n", "\tpath=/volumeUSB1/usbshare1\n", "\tread list=u1\n"})
        EXPECT_NE(body.find(line), std::string::npos) << line << " in " << body;
    // Exactly three lines means that nothing of the old section, such as its path=/x, was merged
    // in.
    EXPECT_EQ(Count(body, "\n"), 3);

    ShareOwner got;
    EXPECT_EQ(TARVShareMapGet("b", &got.p), 2);  // smb.conf has a share [b] too
    ASSERT_NE(got.p, nullptr);
    EXPECT_STREQ(got.p->szName, "b");
    EXPECT_STREQ(got.p->szPath, "/volumeUSB1/usbshare1");
    EXPECT_STREQ(got.p->szROList, "u1");
}

TEST_F(ShareMapSet, GuidSections)
{
    const TARVSHARE a = Record("a");
    ASSERT_EQ(TARVShareMapSet("a", &a, "G"), 0);
    std::string map = ReadFile(kMap);
    EXPECT_EQ(Section(map, "a"), "\tguid=G\n");
    EXPECT_NE(Section(map, "G").find("\tdisplay name=a\n"), std::string::npos);

    // A later rename moves the pointer and updates the guid section; the reader follows.
    const TARVSHARE c = Record("c");
    // No guid is passed here; G is found through the pointer in the old section [a].
    ASSERT_EQ(TARVShareMapSet("a", &c, nullptr), 0);
    map = ReadFile(kMap);
    EXPECT_EQ(Section(map, "a"), "<none>");
    EXPECT_EQ(Section(map, "c"), "\tguid=G\n");
    EXPECT_NE(Section(map, "G").find("\tdisplay name=c\n"), std::string::npos);
    EXPECT_NE(Section(map, "G").find("\tcomment=see\n"), std::string::npos);
    ShareOwner got;
    EXPECT_GE(TARVShareMapGet("c", &got.p), 1);
    ASSERT_NE(got.p, nullptr);
    EXPECT_STREQ(got.p->szComment, "see");

    // A USB share whose own section names a guid: the guid section is written.
    WriteFile(kMap, "[media]\n\tguid=H\n");
    // With no record given, the share is looked up by name in smb.conf.
    ASSERT_EQ(TARVShareMapSet("media", nullptr, nullptr), 0);
    map = ReadFile(kMap);
    EXPECT_EQ(Section(map, "media"), "\tguid=H\n");
    EXPECT_NE(Section(map, "H").find("\tdisplay name=media\n"), std::string::npos);
}

TEST_F(ShareMapSet, InternalSharesMissingSectionsAndTheIndexedKey)
{
    EXPECT_EQ(TARVShareMapSet("docs", nullptr, nullptr), 0);
    EXPECT_FALSE(Exists(kMap));

    // Reset first, so the code checked below was set by this call.
    TLIBCErrSetCode(0);
    EXPECT_EQ(TARVShareMapSet("missing", nullptr, nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NOT_FOUND);
    EXPECT_EQ(TARVShareMapSet(nullptr, nullptr, nullptr), -1);

    // Kept from the section being replaced.
    WriteFile(kMap, "[sata]\n\tdisplay name=sata\n\tindexed=yes\n");
    ASSERT_EQ(TARVShareMapSet("sata", nullptr, nullptr), 0);
    EXPECT_NE(Section(ReadFile(kMap), "sata").find("\tindexed=yes\n"), std::string::npos);
    EXPECT_NE(Section(ReadFile(kMap), "sata").find("\tpath=/volumeSATA1/satashare1\n"), std::string::npos);

    // A new section of a media-indexed record.
    const TARVSHARE media = Record("media", TARV_SHARE_STATUS_MEDIAINDEX);
    ASSERT_EQ(TARVShareMapSet("media", &media, nullptr), 0);
    EXPECT_NE(Section(ReadFile(kMap), "media").find("\tindexed=yes\n"), std::string::npos);
    const TARVSHARE plain = Record("b");
    // Status 0 and no earlier [b] section in the map: neither source of the indexed key applies.
    ASSERT_EQ(TARVShareMapSet("b", &plain, nullptr), 0);
    EXPECT_EQ(Section(ReadFile(kMap), "b").find("indexed"), std::string::npos);
}

TEST_F(ShareMapSet, MapThatIsNoRegularFileIsMadeAnew)
{
    // Opening a FIFO for reading blocks until a writer appears, so a writer that simply opened the
    // old map could hang here.
    ASSERT_EQ(mkfifo(kMap, 0600), 0);
    ASSERT_EQ(TARVShareMapSet("sata", nullptr, nullptr), 0);
    struct stat st{};
    ASSERT_EQ(lstat(kMap, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The FIFO was made with 0600, so 0644 shows that its mode was not carried over.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_NE(ReadFile(kMap).find("[sata]\n"), std::string::npos);
}

}  // namespace

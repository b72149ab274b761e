// The service table, the service links in "/var/services" and the volumes they lead to,
// over real mounts and the real share cache.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "../../storage/fs/fs_fixture.h"
#include "../../accounts/share/share_fixture.h"
#include "tarv/error.h"
#include "tarv/service_link.h"
#include "tarv_test.h"

using tarvtest::Exists;
using tarvtest::MakeDirs;
using tarvtest::WriteFile;

namespace {

// Checks the table of services, the links in "/var/services" that say where a service's data lies,
// and the calls that write, remove or move those links. The fixture mounts two volumes and a USB
// volume, writes a share configuration and starts with an empty link folder. Tests then change a
// link and read it back, either as raw text or through the service's row. A row is a snapshot, so
// it has to be read again after its link changes.
const char *kConf =
    "[global]\n\tworkgroup=WG\n"
    "[web]\n\tpath=/volume1/web\n"
    "[photo]\n\tpath=/volume1/photo\n"
    "[docs]\n\tpath=/volume1/docs\n";

std::string LinkOf(const std::string &link)
{
    char buf[256] = {};
    return readlink(link.c_str(), buf, sizeof buf - 1) < 0 ? std::string("<none>") : std::string(buf);
}

class ServiceLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The mounts come before the folders; otherwise the folders would be made on the root file
        // system and hidden by the mounts.
        v1_ = fstest::Tmpfs("/volume1");
        v2_ = fstest::Tmpfs("/volume2");
        usb_ = fstest::Tmpfs("/volumeUSB1/usbshare1");
        for (const char *d : {"/volume1/web", "/volume1/photo", "/volume2/web", "/volume2/@database/mysql",
                              "/volumeUSB1/usbshare1/@download"})
            MakeDirs(d);
        shares::Write(kConf, "supportphoto=\"yes\"\nsupportweb=\"yes\"\n");
        // Recreated empty, so that no link from an earlier test decides a result.
        tarvtest::RemoveAll("/var/services");
        MakeDirs("/var/services");
    }
    std::unique_ptr<fstest::Mount> v1_, v2_, usb_;
};

TEST_F(ServiceLink, SettingsFollowTheLinks)
{
    // A result of 1 means that the link's target exists, 0 that there is no link or the target is
    // gone, and -1 an unusable link. A missing target still yields its volume: "/volume1/gone"
    // gives "/volume1". On USB the volume takes two path parts, "/volumeUSB1/usbshare1".
    const struct {
        const char *what;
        int id;
        const char *target;  // nullptr: no link; "" a regular file at the link path
        int result;
        int code;
        const char *value, *volume, *folder;
        int exists, external;
    } cases[] = {
        {"database folder", 7, "/volume2/@database/mysql", 1, 0, "/volume2/@database/mysql", "/volume2",
         "@database/mysql", 1, 0},
        {"shared folder", 1, "/volume1/web", 1, 0, "/volume1/web", "/volume1", "web", 1, 0},
        {"target missing", 1, "/volume1/gone", 0, 0, "/volume1/gone", "/volume1", "web", 0, 0},
        {"no link", 6, nullptr, 0, 0, "", "", "music", 0, 0},
        {"a file at the link path", 2, "", -1, TLIB_ERR_NOT_A_LINK, "", "", "photo", 0, 0},
        {"value too long", 4, "/volume1/0123456789012345678901234567890123456789012345678", -1,
         TLIB_ERR_NAME_TOO_LONG, "", "", "@download", 0, 0},
        {"external volume", 4, "/volumeUSB1/usbshare1/@download", 1, 0, "/volumeUSB1/usbshare1/@download",
         "/volumeUSB1/usbshare1", "@download", 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TARV_SERVICE_SETTING row{};
        // The result is ignored, because the link path is filled in whatever state the link is in.
        TARVServiceSettingGet(c.id, &row);  // for the link path
        tarvtest::RemoveAll(row.szLinkPath);
        if (c.target != nullptr && c.target[0] == '\0') {
            WriteFile(row.szLinkPath, "x");
        } else if (c.target != nullptr) {
            ASSERT_EQ(symlink(c.target, row.szLinkPath), 0);
        }
        TLIBCErrSetCode(0);
        // Filled with junk so that a field the call leaves unwritten fails the checks below, also
        // when the call itself fails.
        memset(&row, 'X', sizeof row);
        EXPECT_EQ(TARVServiceSettingGet(c.id, &row), c.result);
        // The error code is compared only for failures; a result of 0 is an answer, not an error.
        if (c.result < 0) {
            EXPECT_EQ(TLIBCErrGet(), c.code);
        }
        EXPECT_STREQ(row.szLinkValue, c.value);
        EXPECT_STREQ(row.szVolumePath, c.volume);
        EXPECT_STREQ(row.szFolder, c.folder);
        EXPECT_EQ(row.blLinkExists, c.exists);
        EXPECT_EQ(row.blOnExternalVolume, c.external);
        tarvtest::RemoveAll(row.szLinkPath);
    }
}

TEST_F(ServiceLink, TableQueries)
{
    TARV_SERVICE_SETTING row{};
    // The ids just below the table, just past its end and below zero.
    for (int id : {0, 12, -1}) {
        TLIBCErrSetCode(0);
        EXPECT_EQ(TARVServiceSettingGet(id, &row), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    }
    ASSERT_EQ(TARVServiceSettingGet(7, &row), 0);
    EXPECT_STREQ(row.szShareName, "mysql");
    EXPECT_STREQ(row.szLinkPath, "/var/services/mysql");
    EXPECT_STREQ(row.szRunKey, "runmysql");
    EXPECT_EQ(row.kind, TARV_SERVICE_KIND_DATABASE);
    char small[10];
    TLIBCErrSetCode(0);
    // A buffer that is too small returns the length needed without the terminator:
    // "@database/mysql" has 15 characters. So 0 is success and a positive number is not.
    EXPECT_EQ(TARVServiceFolderNameGet(&row, small, sizeof small), 15);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OUT_OF_MEMORY);
    char buf[64];
    EXPECT_EQ(TARVServiceFolderNameGet(&row, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "@database/mysql");
    ASSERT_EQ(TARVServiceSettingGet(8, &row), 0);
    EXPECT_EQ(TARVServiceFolderNameGet(&row, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "@spool");
    EXPECT_EQ(row.blSupported, 1);
    // A kind outside the known ones has no folder name.
    row.kind = 5;
    EXPECT_EQ(TARVServiceFolderNameGet(&row, buf, sizeof buf), -1);

    char volume[64];
    EXPECT_EQ(TARVServiceVolumeGetByShare("web", volume, sizeof volume), 1);
    EXPECT_STREQ(volume, "/volume1");
    EXPECT_EQ(TARVServiceVolumeGetByShare("nosuch", volume, sizeof volume), 0);
}

TEST_F(ServiceLink, LinkWriter)
{
    // Uses lstat, so a link at the path would not pass for the folder it leads to.
    auto mode = [](const char *p) {
        struct stat st{};
        EXPECT_EQ(lstat(p, &st), 0);
        return st;
    };
    tarvtest::RemoveAll("/var/services");
    // The missing link folder is created along the way, owned by root with mode 0755.
    ASSERT_EQ(TARVServiceLinkSet(1, "/volume1/web"), 0);
    struct stat st = mode("/var/services");
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(LinkOf("/var/services/web"), "/volume1/web");

    tarvtest::RemoveAll("/var/services");
    WriteFile("/var/services", "not a folder");
    // A plain file in the folder's place is replaced rather than reported.
    ASSERT_EQ(TARVServiceLinkSet(1, "/volume1/web"), 0);
    EXPECT_TRUE(S_ISDIR(mode("/var/services").st_mode));

    ASSERT_EQ(TARVServiceLinkSet(1, "/volume2/web"), 0);
    EXPECT_EQ(LinkOf("/var/services/web"), "/volume2/web");
    // An existing folder keeps its mode.
    ASSERT_EQ(chmod("/var/services", 0711), 0);
    // The mode 0711 differs from the 0755 of a new folder, so resetting it would show.
    ASSERT_EQ(TARVServiceLinkSet(2, "/volume1/photo"), 0);
    EXPECT_EQ(mode("/var/services").st_mode & 07777, 0711u);

    EXPECT_EQ(TARVServiceLinkRemove(1), 0);
    EXPECT_FALSE(Exists("/var/services/web"));
    // Removing a link that is already gone is a success.
    EXPECT_EQ(TARVServiceLinkRemove(1), 0);
    EXPECT_EQ(TARVServiceLinkSet(1, ""), -1);
    EXPECT_EQ(TARVServiceLinkSet(0, "/volume1/web"), -1);
}

TEST_F(ServiceLink, ShareUpdateMovesTheLink)
{
    ASSERT_EQ(TARVServiceLinkSet(2, "/volume1/photo"), 0);
    ASSERT_EQ(TARVServiceLinkSet(1, "/volume1/web"), 0);
    // The share behind the service got another name, so the link is dropped instead of being moved
    // to "/volume1/pictures".
    EXPECT_EQ(TARVServiceShareUpdate("photo", "pictures", "/volume1/pictures"), 0);
    EXPECT_EQ(LinkOf("/var/services/photo"), "<none>");
    // The name stays and the path changes, so the link follows to the new volume.
    EXPECT_EQ(TARVServiceShareUpdate("web", "web", "/volume2/web"), 0);
    EXPECT_EQ(LinkOf("/var/services/web"), "/volume2/web");
    // No service uses "docs": the call succeeds and leaves the web link alone.
    EXPECT_EQ(TARVServiceShareUpdate("docs", "papers", "/volume1/papers"), 0);
    EXPECT_EQ(LinkOf("/var/services/web"), "/volume2/web");
    EXPECT_EQ(TARVServiceShareUpdate(nullptr, "web", "/x"), -1);
}

TEST(ServiceDir, IsEmpty)
{
    MakeDirs("/tmp/empty");
    MakeDirs("/tmp/full");
    WriteFile("/tmp/full/f", "x");
    EXPECT_EQ(TARVServiceDirIsEmpty("/tmp/empty"), 1);
    EXPECT_EQ(TARVServiceDirIsEmpty("/tmp/full"), 0);
    TLIBCErrSetCode(0);
    // A file answers 0, the same as a folder with entries; the error code is what tells them
    // apart.
    EXPECT_EQ(TARVServiceDirIsEmpty("/tmp/full/f"), 0);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_INNER_NOT_DIR);
    EXPECT_EQ(TARVServiceDirIsEmpty(""), 0);
}

}  // namespace

// The backup-setting steps over the real section writers, the real share cache, real SQLite
// archive databases and the real cp and mkdir.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "as_user.h"
#include "file_steps_fixture.h"
#include "tarv/platform.h"
#include "tarv/file.h"
#include "tarv_test.h"
#include "updater/config_steps.h"

namespace {

using tarvtest::Exists;
using tarvtest::MakeDirs;
using tarvtest::ReadFile;
using tarvtest::RemoveAll;
using tarvtest::SyslogClear;
using tarvtest::SyslogContains;
using tarvtest::WriteFile;

// Places setting files, mail files and archive databases at the paths the updater steps work on,
// runs a step, and judges it by its return code, the files it leaves and the messages it logs. The
// tests share one real file tree and one message log, so a fixture's SetUp rebuilds what its step
// reads and clears the log. Settings are read back with Value, and messages are counted with
// Count. Several tests run a step twice, because a second run must not undo or repeat the first.
const char kLocal[] = "/etc/tarvlocalbkp.conf";
const char kNet[] = "/etc/tarvnetbkp.conf";
const char kS3[] = "/etc/tarvnetbkps3.conf";

std::string Value(const char *path, const char *section, const char *key)
{
    // Must stay larger than the longest value a test writes, 5,000 characters, or the comparison
    // would see a cut value.
    char buf[8192] = {0};
    if (TLIBCFileGetSectionValue(path, section, key, buf, sizeof(buf)) < 0)
        return "<none>";
    return buf;
}

// Counts messages, not occurrences: a message that holds the text twice still adds one.
int Count(const std::string &text)
{
    int n = 0;
    for (const std::string &m : tarvtest::SyslogMessages())
        n += m.find(text) != std::string::npos ? 1 : 0;
    return n;
}

// ---- UpdateBkpConf

class BackupFolders : public ::testing::Test {
protected:
    // All three files go, because UpdateBkpConf works on all of them and one left by an earlier
    // test would change its result.
    void SetUp() override
    {
        for (const char *p : {kLocal, kNet, kS3})
            RemoveAll(p);
        SyslogClear();
    }
};

TEST_F(BackupFolders, ShareListsBecomeFolderLists)
{
    struct Case {
        const char *what;
        const char *section;
        const char *folders;
        const char *other;  // a key the task keeps
    } cases[] = {
        {"two shares", "[t]\n\tbkp_shares=\"a,b\"\n\tname=\"t\"\n", "/a:/b", "t"},
        {"already converted, shares left", "[t]\n\tbkp_folders=\"/x\"\n\tbkp_shares=\"y\"\n\tname=\"t\"\n", "/x",
         "t"},
        {"an empty share list", "[t]\n\tbkp_shares=\"\"\n\tname=\"t\"\n", "", "t"},
        {"one share", "[t]\nbkp_shares=docs\nname=t\n", "/docs", "t"},
    };
    for (const Case &c : cases) {
        WriteFile(kLocal, c.section);
        // Each share name gets a leading slash and the commas become colons, so "a,b" turns into
        // "/a:/b".
        EXPECT_EQ(UpdateBkpConfShareToFolder(kLocal), 0) << c.what;
        // In the second case an existing folder list wins: "/x" stays and the leftover share "y"
        // is dropped, not merged.
        EXPECT_EQ(Value(kLocal, "t", "bkp_folders"), c.folders) << c.what;
        EXPECT_EQ(Value(kLocal, "t", "bkp_shares"), "<none>") << c.what;
        EXPECT_EQ(Value(kLocal, "t", "name"), c.other) << c.what;
        // Value strips the quotes and the indent, so the raw text is searched too. The last case
        // goes in without either and must come out as a tab, the key and a quoted value.
        EXPECT_NE(ReadFile(kLocal).find("\tbkp_folders=\"" + std::string(c.folders) + "\"\n"), std::string::npos)
            << c.what;
    }
    // A file that is not there, or not a file, has nothing to convert.
    EXPECT_EQ(UpdateBkpConfShareToFolder("/etc/none.conf"), 0);
    MakeDirs("/etc/dir.conf");
    EXPECT_EQ(UpdateBkpConfShareToFolder("/etc/dir.conf"), 0);
}

TEST_F(BackupFolders, AnOddSectionFailsOnlyItself)
{
    // The folder list may hold 4,093 characters: "/" and a share name of 4,092.
    const std::string tooLong(5000, 'a'), fits(4092, 'b'), justOver(4093, 'c');
    // Good and bad sections alternate, so a step that stopped at the first failure would leave t3
    // and t5 unconverted. In t5 the slash brings 4,092 characters to exactly 4,093; in t6 it
    // brings 4,093 to 4,094, one too many.
    WriteFile(kLocal, "[t1]\n\tbkp_shares=\"a,b\"\n[t2]\n\tname=\"no list\"\n[t3]\n\tbkp_shares=\"c\"\n[t4]\n\tbkp_shares=\"" +
                          tooLong + "\"\n[t5]\n\tbkp_shares=\"" + fits + "\"\n[t6]\n\tbkp_shares=\"" + justOver + "\"\n");
    WriteFile(kNet, "[n1]\n\tbkp_shares=\"d\"\n");
    WriteFile(kS3, "[s1]\n\tbkp_shares=\"e,f\"\n");
    // One failed section is enough for -1, but the remaining sections and the other two files are
    // still converted, as the checks below show.
    EXPECT_EQ(UpdateBkpConf(), -1);
    EXPECT_TRUE(SyslogContains("Fail to convert bkp_share to bkp_folder in /etc/tarvlocalbkp.conf"));
    EXPECT_TRUE(SyslogContains("Failed to UpdateLocalBkpConf"));
    EXPECT_EQ(Count("Fail to convert bkp_share to bkp_folder"), 3);  // t2, t4 and t6
    EXPECT_EQ(Value(kLocal, "t1", "bkp_folders"), "/a:/b");
    EXPECT_EQ(Value(kLocal, "t2", "name"), "no list");
    EXPECT_EQ(Value(kLocal, "t3", "bkp_folders"), "/c");
    EXPECT_EQ(Value(kLocal, "t4", "bkp_folders"), "<none>");
    // A list that does not fit keeps its old key whole, so the task does not lose its shares.
    EXPECT_EQ(Value(kLocal, "t4", "bkp_shares"), tooLong);
    EXPECT_EQ(Value(kLocal, "t5", "bkp_folders"), "/" + fits);
    EXPECT_EQ(Value(kLocal, "t6", "bkp_shares"), justOver);
    EXPECT_EQ(Value(kNet, "n1", "bkp_folders"), "/d");
    EXPECT_EQ(Value(kS3, "s1", "bkp_folders"), "/e:/f");
    EXPECT_FALSE(SyslogContains("Failed to UpdateNetBkpConf"));
}

TEST_F(BackupFolders, ASecondRunLeavesTheFilesAsTheFirstLeftThem)
{
    WriteFile(kLocal, "[t1]\n\tbkp_shares=\"a,b\"\n\tname=\"one\"\n\tschedule=\"daily\"\n[t2]\n\tbkp_folders=\"/x\"\n");
    WriteFile(kNet, "[n1]\nbkp_shares=d\nhost=h\n");
    // The first run has to succeed, or the texts saved next would be no baseline for the second.
    ASSERT_EQ(UpdateBkpConf(), 0);
    const std::string local = ReadFile(kLocal), net = ReadFile(kNet);
    ASSERT_EQ(UpdateBkpConf(), 0);
    // Whole files are compared, not values, so a reordered key, a changed indent or a doubled line
    // would show as well.
    EXPECT_EQ(ReadFile(kLocal), local);
    EXPECT_EQ(ReadFile(kNet), net);
    // A setting file that was absent counts as success and must not be created by the step.
    EXPECT_FALSE(Exists(kS3));
}

// ---- UpdateBackupMailConf

const char *const kMailFiles[] = {"aliases", "main.cf", "master.cf", "dovecot.conf"};
const char kOldConf[] = "/usr/tarv/etc/packages/PostHub/OldConf/";

class MailCopies : public ::testing::Test {
protected:
    // The package folder is removed so that no saved copy exists yet. Each source holds its own
    // name, as in "old main.cf", so a copy saved under the wrong name would be noticed.
    void SetUp() override
    {
        RemoveAll("/usr/tarv/etc/packages/PostHub");
        RemoveAll("/usr/tarv/postdeck");
        for (const char *f : kMailFiles)
            WriteFile(std::string("/usr/tarv/postdeck/etc/") + f, std::string("old ") + f);
        SyslogClear();
    }
};

TEST_F(MailCopies, TheFourFilesAreKeptOnce)
{
    EXPECT_EQ(UpdateBackupMailConf(), 0);
    for (const char *f : kMailFiles) {
        EXPECT_EQ(ReadFile(std::string(kOldConf) + f), std::string("old ") + f) << f;
    }
    // The new release has put its own files in place: the old ones stay saved.
    for (const char *f : kMailFiles)
        WriteFile(std::string("/usr/tarv/postdeck/etc/") + f, std::string("new ") + f);
    // A copy that exists is not overwritten. Otherwise this run would replace "old main.cf" with
    // "new main.cf" and the settings from before the update would be lost.
    EXPECT_EQ(UpdateBackupMailConf(), 0);
    for (const char *f : kMailFiles) {
        EXPECT_EQ(ReadFile(std::string(kOldConf) + f), std::string("old ") + f) << f;
    }
}

TEST_F(MailCopies, AMissingFileIsLoggedAndTheOthersCopied)
{
    RemoveAll("/usr/tarv/postdeck/etc/main.cf");
    // A missing source does not fail the step; the log is the one sign of it.
    EXPECT_EQ(UpdateBackupMailConf(), 0);
    EXPECT_TRUE(SyslogContains("backup main.cf failed."));
    // No empty file may stand in for the missing one, since it would look like a saved copy.
    EXPECT_FALSE(Exists(std::string(kOldConf) + "main.cf"));
    for (const char *f : {"aliases", "master.cf", "dovecot.conf"}) {
        EXPECT_EQ(ReadFile(std::string(kOldConf) + f), std::string("old ") + f) << f;
    }
    EXPECT_FALSE(SyslogContains("backup aliases failed."));
}

// ---- UpdateLunBkpDestType

const char kLunConf[] = "/usr/tarv/etc/lunbkp/lunbkptask.conf";

class LunDestination : public ::testing::Test {
protected:
    void SetUp() override
    {
        filesteps::Shares();
        RemoveAll("/usr/tarv/etc/lunbkp");
        SyslogClear();
    }
    // Closes the process's file locks after every test, so that none is carried into the next one.
    void TearDown() override { TLIBCFileLockCloseAll(); }
};

TEST_F(LunDestination, NumbersBecomeTexts)
{
    // A null logged means that no complaint about an illegal value is expected. Where a number
    // cannot be converted, destType repeats it, since the step must leave it as it was.
    struct Case {
        const char *what;
        const char *section;
        const char *destType;
        const char *logged;
    } cases[] = {
        {"over the network", "dest_type=1\n", "network", nullptr},
        {"onto a USB share", "dest_type=0\nfull_path=usb/lun\n", "external", nullptr},
        {"onto an internal share", "dest_type=0\nfull_path=backup/lun\n", "internal", nullptr},
        {"onto a share that cannot be read", "dest_type=0\nfull_path=gone/lun\n", "external",
         "failed to get share, assume share is external device"},
        {"an unknown number", "dest_type=2\n", "2", "illegal value for dest_type"},
        {"a path without a share", "dest_type=0\nfull_path=backup\n", "0", "unable to get share name"},
        {"no path", "dest_type=0\n", "0", "failed to get path of section"},
        {"already a text", "dest_type=internal\n", "internal", nullptr},
    };
    for (const Case &c : cases) {
        // The share is the part of full_path before the slash: "usb/lun" names the share usb,
        // while "backup" has no slash and so yields no share name.
        WriteFile(kLunConf, std::string("[task]\n") + c.section + "bkp_server=srv\n");
        // Cleared for each case, or a message from an earlier case could satisfy or break the
        // checks of this one.
        SyslogClear();
        // Even a value that cannot be converted gives 0; such a case shows in the log and in the
        // unchanged dest_type.
        EXPECT_EQ(UpdateLunBkpDestType(), 0) << c.what;
        EXPECT_EQ(Value(kLunConf, "task", "dest_type"), c.destType) << c.what;
        EXPECT_EQ(Value(kLunConf, "task", "bkp_server"), "srv") << c.what;
        if (c.logged != nullptr) {
            EXPECT_TRUE(SyslogContains(c.logged)) << c.what;
        } else {
            EXPECT_FALSE(SyslogContains("illegal value")) << c.what;
        }
    }
    // No file, nothing to do.
    RemoveAll(kLunConf);
    EXPECT_EQ(UpdateLunBkpDestType(), 0);
    EXPECT_FALSE(Exists(kLunConf));
}

TEST_F(LunDestination, TheFileIsChangedInPlaceOfItselfOnly)
{
    // A link planted at the old working copy's name leads nowhere near the step.
    WriteFile("/etc/victim", "victim");
    ASSERT_EQ(symlink("/etc/victim", "/tmp/lunbkptask.conf"), 0);
    // The mode, owner and group are set to unusual values, so a rewritten file that took the
    // defaults of the running process would fail the checks below.
    WriteFile(kLunConf,
              "[a]\n\tdest_type=1\n[b]\n\tdest_type=0\n\tfull_path=usb/x\n[c]\n\tdest_type=2\n[d]\n\tdest_type=0\n"
              "\tfull_path=docs/y\n",
              0640, 1000, 1001);
    ASSERT_EQ(UpdateLunBkpDestType(), 0);
    EXPECT_EQ(Value(kLunConf, "a", "dest_type"), "network");
    EXPECT_EQ(Value(kLunConf, "b", "dest_type"), "external");
    EXPECT_EQ(Value(kLunConf, "c", "dest_type"), "2");
    EXPECT_EQ(Value(kLunConf, "d", "dest_type"), "internal");
    struct stat st {};
    ASSERT_EQ(stat(kLunConf, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, 1000u);
    EXPECT_EQ(st.st_gid, 1001u);
    // readlink does not end its result with a zero byte, so the buffer is zeroed and its last byte
    // kept out of reach.
    char target[64] = {0};
    EXPECT_GT(readlink("/tmp/lunbkptask.conf", target, sizeof(target) - 1), 0);
    EXPECT_STREQ(target, "/etc/victim");
    EXPECT_EQ(ReadFile("/etc/victim"), "victim");
    // A temporary file whose name template was never filled in would show up here with its literal
    // ending.
    EXPECT_EQ(filesteps::Snapshot({"/usr/tarv/etc/lunbkp"}).find(".XXXXXX"), std::string::npos);

    // Again: nothing changes, and only the unknown number is logged again.
    const std::string first = ReadFile(kLunConf);
    ASSERT_EQ(stat(kLunConf, &st), 0);
    // Equal text could also come from writing the same content to a new file and renaming it. An
    // unchanged inode shows that the second run did not replace the file.
    const ino_t inode = st.st_ino;
    SyslogClear();
    ASSERT_EQ(UpdateLunBkpDestType(), 0);
    EXPECT_EQ(ReadFile(kLunConf), first);
    ASSERT_EQ(stat(kLunConf, &st), 0);
    EXPECT_EQ(st.st_ino, inode);
    // The log was cleared before the second run, so this one message is for section c, whose 2 is
    // still there.
    EXPECT_EQ(Count("illegal value for dest_type"), 1);
    EXPECT_EQ(tarvtest::Run({"/bin/ls", "-A", "/usr/tarv/etc/lunbkp"}).out, "lunbkptask.conf\n");
}

TEST_F(LunDestination, ACopyLeftByAKilledRunGoes)
{
    WriteFile(kLunConf, "[a]\n\tdest_type=1\n");
    // A child that has ended and been waited for gives a process number that was real but no
    // longer runs. Without the wait it would remain as a zombie and its number would still count
    // as existing.
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string dir = "/usr/tarv/etc/lunbkp/", dead = std::to_string(gone), live = std::to_string(getpid());
    // The names carry the writer's process number after the file name. The second has two such
    // endings, as a copy of a copy would; the third belongs to this test, which still runs; the
    // last has no number at all.
    for (const std::string &name : {"lunbkptask.conf." + dead + ".Ab3dEf",
                                    "lunbkptask.conf." + dead + ".Ab3dEf." + dead + ".Gh1jKl",
                                    "lunbkptask.conf." + live + ".Zz9zZz", std::string("lunbkptask.conf.bak")})
        WriteFile(dir + name, "[a]\n\tdest_type=1\n");
    ASSERT_EQ(UpdateLunBkpDestType(), 0);
    EXPECT_EQ(Value(kLunConf, "a", "dest_type"), "network");
    // A copy whose writer still runs, and a file of another name, stay.
    EXPECT_EQ(tarvtest::Run({"/bin/ls", "-A", "/usr/tarv/etc/lunbkp"}).out,
              "lunbkptask.conf\nlunbkptask.conf." + live + ".Zz9zZz\nlunbkptask.conf.bak\n");
}

// ---- UpdateFolderBaseMeta

const std::string kSet = "/volume1/backup/set1";

class FolderMarkers : public ::testing::Test {
protected:
    // Builds one complete set, with its info file, its archive database and a docs folder that
    // mirrors the share. The database rows mix a good folder with ones that must be passed over: a
    // whole share, a climbing path, a NULL, a planted link and a missing folder.
    void SetUp() override
    {
        filesteps::Shares();
        MakeDirs(kSet + "/@app");
        MakeDirs(kSet + "/docs/projects");
        MakeDirs(kSet + "/docs/planted");
        WriteFile(kSet + "/tarvbkpinfo.db", "");
        WriteFile("/etc/victim", "secret", 0600);
        ASSERT_EQ(symlink("/etc/victim", (kSet + "/docs/planted/.MetaUpdate").c_str()), 0);
        filesteps::ArchiveDb(kSet + "/@app/_Tarv_NetShareArchive.db",
                             {"/volume1/docs/projects", "/volume1/docs", "/volume1/docs/../../../tmp/z", nullptr,
                              "/volume1/docs/planted", "/volume1/docs/missing"});
        // The target of the climbing row has to exist, or a marker could fail there for want of a
        // folder and the test would prove nothing.
        MakeDirs("/tmp/z");
        SyslogClear();
    }
    void TearDown() override { TLIBCFileLockCloseAll(); }
};

TEST_F(FolderMarkers, EachArchivedFolderGetsItsMarker)
{
    // Kept to show after the run that reading the archive did not change a byte of it.
    const std::string db = ReadFile(kSet + "/@app/_Tarv_NetShareArchive.db");
    EXPECT_EQ(UpdateFolderBaseMeta(), 0);

    struct stat st {};
    // The row "/volume1/docs/projects" is looked up inside the set: the volume part is dropped and
    // docs/projects is found below set1.
    ASSERT_EQ(stat((kSet + "/docs/projects/.MetaUpdate").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0777u);
    EXPECT_EQ(st.st_size, 0);
    // The whole share, the climbing row and the NULL row make nothing.
    EXPECT_FALSE(Exists(kSet + "/docs/.MetaUpdate"));
    // Taken as it stands, the climbing row leads to /tmp/z. Joined to the set as
    // docs/../../../tmp/z it leads to /volume1/tmp/z, so both places are checked.
    EXPECT_FALSE(Exists("/tmp/z/.MetaUpdate"));
    EXPECT_FALSE(Exists("/volume1/tmp/z/.MetaUpdate"));
    EXPECT_TRUE(SyslogContains("Invalid parameter"));
    // The step marks folders that are there; it must not create one just to hold a marker.
    EXPECT_FALSE(Exists(kSet + "/docs/missing"));
    // A planted link is not followed.
    ASSERT_EQ(stat("/etc/victim", &st), 0);
    // Had the link been followed, the victim would now have the marker's 0777.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadFile("/etc/victim"), "secret");
    EXPECT_EQ(ReadFile(kSet + "/@app/_Tarv_NetShareArchive.db"), db);

    // Again: the marker is touched, nothing else changes.
    const std::string tree = filesteps::Snapshot({"/volume1", "/etc/victim", "/tmp/z"});
    EXPECT_EQ(UpdateFolderBaseMeta(), 0);
    EXPECT_EQ(filesteps::Snapshot({"/volume1", "/etc/victim", "/tmp/z"}), tree);
}

TEST_F(FolderMarkers, AFolderLinkedOutOfTheSetIsNotFollowed)
{
    const std::string set2 = "/volume1/backup/set2";
    MakeDirs(set2 + "/@app");
    MakeDirs("/etc/linked/projects");
    ASSERT_EQ(symlink("/etc/linked", (set2 + "/docs").c_str()), 0);
    WriteFile(set2 + "/tarvbkpinfo.db", "");
    filesteps::ArchiveDb(set2 + "/@app/_Tarv_NetShareArchive.db", {"/volume1/docs/projects"});
    // A set whose name is a link is no set either.
    ASSERT_EQ(symlink("/etc/linked", "/volume1/backup/set3"), 0);
    // The linked folder receives an info file, a database and the named folder, all that a set
    // needs, so being reached through a link is the one thing left that can rule it out.
    MakeDirs("/etc/linked/@app");
    WriteFile("/etc/linked/tarvbkpinfo.db", "");
    filesteps::ArchiveDb("/etc/linked/@app/_Tarv_NetShareArchive.db", {"/volume1/docs/projects"});
    MakeDirs("/etc/linked/docs/projects");

    EXPECT_EQ(UpdateFolderBaseMeta(), 0);
    EXPECT_FALSE(Exists("/etc/linked/projects/.MetaUpdate"));
    EXPECT_FALSE(Exists("/etc/linked/docs/projects/.MetaUpdate"));
    EXPECT_TRUE(SyslogContains("Fail to mark folder base backup"));
    // The failure in set2 is logged and the healthy set is still marked.
    EXPECT_TRUE(Exists(kSet + "/docs/projects/.MetaUpdate"));
}

// A share user can put anything at a marker's name first: only a marker of root's own is
// used again; a hard link, another user's file or a FIFO is logged and left as it is.
TEST_F(FolderMarkers, WhatAUserPutAtAMarkersNameIsLeftAlone)
{
    struct Case {
        const char *folder;
        bool refused;
    };
    const Case cases[] = {{"hard", true}, {"foreign", true}, {"fifo", true}, {"own", false}, {"fresh", false}};
    std::vector<const char *> rows;
    std::vector<std::string> sources;
    for (const Case &c : cases) {
        // Open to everyone, so that the other user can create entries here below.
        MakeDirs(kSet + "/docs/" + c.folder, 0777);
        sources.push_back(std::string("/volume1/docs/") + c.folder);
    }
    // The rows point into the strings of sources, so that vector must be full first; growing it
    // afterwards could leave the pointers dangling.
    for (const std::string &src : sources)
        rows.push_back(src.c_str());
    filesteps::ArchiveDb(kSet + "/@app/_Tarv_NetShareArchive.db", rows);
    const auto marker = [](const char *folder) { return kSet + "/docs/" + folder + "/.MetaUpdate"; };
    // A hard link shares the victim's inode, so a chmod of the marker would change /etc/victim
    // itself. Both paths must lie on one file system for the link to be made.
    ASSERT_EQ(link("/etc/victim", marker("hard").c_str()), 0);
    // The files are made as the other user so that they really belong to that user. A failed write
    // of the first one also shows, as chmod then finds no file.
    ASSERT_TRUE(tarvtest::AsUser(tarvtest::kOtherUid, [&] {
        std::ofstream(marker("foreign")) << "mine";
        return chmod(marker("foreign").c_str(), 0600) == 0 && mkfifo(marker("fifo").c_str(), 0600) == 0;
    }));
    // Starts as 0644, so the 0777 checked at the end shows that an accepted old marker has its
    // mode set again.
    WriteFile(marker("own"), "", 0644);

    EXPECT_EQ(UpdateFolderBaseMeta(), 0);
    struct stat st {};
    ASSERT_EQ(stat("/etc/victim", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadFile("/etc/victim"), "secret");
    ASSERT_EQ(lstat(marker("foreign").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, tarvtest::kOtherUid);
    ASSERT_EQ(lstat(marker("fifo").c_str(), &st), 0);
    // Checked by its type and mode alone, since opening a FIFO that has no partner can block the
    // test.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        // Compares in both directions: refused names must be logged, and the accepted ones must
        // not be.
        EXPECT_EQ(SyslogContains("Refused marker (" + marker(c.folder) + ")"), c.refused);
        if (!c.refused) {
            ASSERT_EQ(lstat(marker(c.folder).c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0777u);
        }
    }
    // One failure each for hard, foreign and fifo.
    EXPECT_EQ(Count("Fail to mark folder base backup"), 3);
}

// The platform's clock for a scope, moving on by a few seconds at each reading, so that a
// limit on it passes after a few readings whatever the work does meanwhile.
class ClockRunsFast {
public:
    // Starts from a copy of the current platform table, so all entries but the clock and the pause
    // keep working as before.
    ClockRunsFast() : saved_(*TARVPlatformGet())
    {
        TARV_PLATFORM fast = saved_;
        fast.clockMonotonic = [](struct timespec *now) {
            // The first reading gives 1005, the next 1010, and so on: twenty readings pass 100
            // seconds without any waiting.
            s_now += 5;
            *now = {s_now, 0};
            return 0;
        };
        // A pause moves the clock instead of sleeping. Parts of a second are dropped: 2,500,000
        // microseconds add 2, and 500,000 add nothing.
        fast.clockPause = [](unsigned long long us) {
            s_now += static_cast<time_t>(us / 1000000);
            return 0;
        };
        TARVPlatformSet(&fast);
    }
    // Restoring in the destructor also covers a test that leaves its scope early.
    ~ClockRunsFast() { TARVPlatformSet(&saved_); }
    // A copy would restore the saved platform when it ended, while the original was still meant to
    // be in force.
    ClockRunsFast(const ClockRunsFast &) = delete;
    ClockRunsFast &operator=(const ClockRunsFast &) = delete;

private:
    // Static because a lambda used as a plain function pointer cannot capture the object. The
    // value is not reset, so a later instance goes on from where the last one stopped.
    static inline time_t s_now = 1000;
    TARV_PLATFORM saved_;
};

// A share user can replace an archive database: one whose table is a view that never
// ends is cut off after the limit, and one reached through a link is not opened; the
// other sets are marked as ever.
TEST_F(FolderMarkers, AHostileArchiveDatabaseCannotHoldTheStep)
{
    const auto makeSet = [](const std::string &set) {
        MakeDirs(set + "/@app");
        MakeDirs(set + "/docs/projects");
        WriteFile(set + "/tarvbkpinfo.db", "");
    };
    // The two views need different cuts. With endless rows a limit could be checked between rows,
    // but where no row ever comes a single sqlite3_step never returns, so the limit has to work
    // inside it.
    const struct {
        const char *set;
        const char *view;
    } endless[] = {
        // Rows for ever, each naming a folder that is there to be marked.
        {"/volume1/backup/rows", "SELECT '/volume1/docs/projects' AS src_path FROM n"},
        // No row ever.
        {"/volume1/backup/norow", "SELECT i AS src_path FROM n WHERE i < 0"},
    };
    for (const auto &e : endless) {
        makeSet(e.set);
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open((std::string(e.set) + "/@app/_Tarv_NetShareArchive.db").c_str(), &db), SQLITE_OK);
        // The recursion counts 1, 2, 3 and onwards without a stop condition. It is a view under
        // the table's name, so a plain query of that table runs it.
        const std::string sql = std::string("CREATE VIEW share_archive_tb AS WITH RECURSIVE n(i) AS "
                                            "(SELECT 1 UNION ALL SELECT i + 1 FROM n) ") + e.view + ";";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    // A link at the database's name, and at its folder, to a database naming a folder.
    MakeDirs("/etc/linked-app");
    filesteps::ArchiveDb("/etc/linked-app/_Tarv_NetShareArchive.db", {"/volume1/docs/projects"});
    makeSet("/volume1/backup/dblink");
    ASSERT_EQ(symlink("/etc/linked-app/_Tarv_NetShareArchive.db",
                      "/volume1/backup/dblink/@app/_Tarv_NetShareArchive.db"),
              0);
    makeSet("/volume1/backup/applink");
    // makeSet has made a real folder at this name, which must go before the link can take its
    // place.
    RemoveAll("/volume1/backup/applink/@app");
    ASSERT_EQ(symlink("/etc/linked-app", "/volume1/backup/applink/@app"), 0);

    {
        // The inner block ends the fast clock before the checks, so it covers just the one step.
        ClockRunsFast clock;
        EXPECT_EQ(UpdateFolderBaseMeta(), 0);
    }
    // 9 is SQLite's code for an interrupted statement, and there is one for each endless view.
    EXPECT_EQ(Count("sqlite3_step: [9] interrupted"), 2);
    // The rows delivered before the cut still count, so the folder they name is marked.
    EXPECT_TRUE(Exists("/volume1/backup/rows/docs/projects/.MetaUpdate"));
    for (const char *set : {"/volume1/backup/dblink", "/volume1/backup/applink"}) {
        EXPECT_TRUE(SyslogContains(std::string("Fail to open backup database (") + set)) << set;
        EXPECT_FALSE(Exists(std::string(set) + "/docs/projects/.MetaUpdate")) << set;
    }
    EXPECT_TRUE(Exists(kSet + "/docs/projects/.MetaUpdate"));
}

TEST_F(FolderMarkers, ABadDatabaseIsLoggedAndTheStepGoesOn)
{
    WriteFile(kSet + "/@app/_Tarv_NetShareArchive.db", "not a database");
    EXPECT_EQ(UpdateFolderBaseMeta(), 0);
    EXPECT_TRUE(SyslogContains("Fail to check folder base backup"));
    EXPECT_EQ(ReadFile(kSet + "/@app/_Tarv_NetShareArchive.db"), "not a database");

    // Without the share cache's lock file the shares cannot be listed (a lock folder where
    // none can be made: whatever else stands at its name is taken back).
    TLIBCFileLockCloseAll();
    RemoveAll("/tmp/lock");
    tarvtest::MakeDirs("/tmp/lock");
    ASSERT_EQ(mount("tmpfs", "/tmp/lock", "tmpfs", MS_RDONLY, "size=1m,mode=0755"), 0);
    // A broken database in one set is logged and gives 0, but when the shares cannot be listed at
    // all the step fails.
    EXPECT_EQ(UpdateFolderBaseMeta(), -1);
    EXPECT_TRUE(SyslogContains("Fail to update folder base metadata"));
    // The checks since the mount are EXPECTs, so a failing one still reaches this line and later
    // tests get a writable lock folder back.
    umount("/tmp/lock");
}

}  // namespace

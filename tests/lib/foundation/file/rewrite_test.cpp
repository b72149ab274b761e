// How the key=value writers fail: the old file always stays as it was and no temporary
// file is left beside it.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "file/rewrite.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/hash.h"
#include "tarv_test.h"

using tarvtest::Exists;
using tarvtest::MakeDirs;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

namespace {

// Two pairs, so that a change of "a" shows next to a "b" that must stay. The failure tests compare
// the whole text, which catches a partial write as well as a wrong one.
const char kOriginal[] = "a=1\nb=2\n";

// Names in the directory that belong to the file's temporary files.
std::vector<std::string> Leftovers(const std::string &path)
{
    const std::filesystem::path p(path);
    std::vector<std::string> found;
    for (const auto &entry : std::filesystem::directory_iterator(p.parent_path())) {
        const std::string name = entry.path().filename();
        // rfind with position 0 is a test for a prefix. The added dot keeps the file itself out:
        // for x.conf, "x.conf.12.AbCdEf" is listed and "x.conf" is not. Names that
        // IsBoundTreeFolder reports are skipped, so they do not count as leftovers.
        if (name.rfind(p.filename().string() + ".", 0) == 0 && !tarvtest::IsBoundTreeFolder(p.parent_path(), name))
            found.push_back(name);
    }
    return found;
}

// The four functions from here on bring different library calls to one signature, so that kWriters
// can hold them as plain function pointers. All of them aim at key "a", which kOriginal holds, so
// that each has something to change.
int SetA(const char *path)
{
    return TLIBCFileSetKeyValue(path, "a", "changed", nullptr);
}

int SetKeysA(const char *path)
{
    // The set call takes the address of the pointer, so set has to be read again after it. The
    // result is kept until the hash is freed, and the callers read the error code after that, so
    // the free must not change the code.
    TLIBSZHASH *set = TLIBCSzHashAlloc(0);
    TLIBCSzHashSetValue(&set, "a", "changed");
    const int ret = TLIBCFileSetKeys(path, set, nullptr, nullptr);
    TLIBCSzHashFree(set);
    return ret;
}

int RemoveA(const char *path)
{
    return TLIBCFileRemoveKey(path, "a");
}

int SetLineA(const char *path)
{
    return TLIBCFileSetLine(path, "a=", "a=changed", 0);
}

// One row for each way to write, so that a failure test runs the same checks over all of them. A
// test that compares with unopenedCode has to set the code to 0 first: RemoveKey leaves the record
// untouched there, and an older code would show through.
struct Writer {
    const char *name;
    int (*write)(const char *path);
    // The code of a file that cannot be opened for reading; 0: the record is left as it was.
    int unopenedCode;
} const kWriters[] = {{"SetKeyValue", SetA, TLIB_ERR_OPEN},
                      {"SetKeys", SetKeysA, TLIB_ERR_OPEN},
                      {"RemoveKey", RemoveA, 0},
                      {"SetLine", SetLineA, TLIB_ERR_OPEN}};

TEST(KeyValueRewrite, FailedRenameKeepsTheOldFile)
{
    // A file that is a mount point cannot be renamed over.
    const std::string path = "/etc/kv-mounted.conf";
    WriteFile(path, kOriginal);
    // Binding the file onto itself makes it a mount point without changing its content, and Linux
    // refuses a rename over a mount point with EBUSY.
    ASSERT_EQ(mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr), 0) << strerror(errno);
    // A second call is needed because the kernel ignores MS_RDONLY while it makes a bind mount.
    // With the file itself read-only, a writer that fell back to writing in place would fail too.
    ASSERT_EQ(mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
    for (const Writer &w : kWriters) {
        SCOPED_TRACE(w.name);
        TLIBCErrSetCode(0);
        EXPECT_EQ(w.write(path.c_str()), -1);
        // This code shows that the rewrite got as far as its last step: the temporary file was
        // made and filled in /etc, which is still writable. That is why the check for leftovers
        // below matters.
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_RENAME);
        EXPECT_EQ(ReadFile(path), kOriginal);
        EXPECT_TRUE(Leftovers(path).empty());
    }
    umount(path.c_str());
}

// Here the whole directory is read-only, so the old file still opens for reading and the failure
// comes when a new name is to be made beside it. RemoveKey therefore reports TLIB_ERR_OPEN like
// the others, not its unopenedCode.
TEST(KeyValueRewrite, ReadOnlyDirectoryRefusesTheTemporaryFile)
{
    const std::string dir = "/etc/kv-ro";
    const std::string path = dir + "/x.conf";
    MakeDirs(dir);
    WriteFile(path, kOriginal);
    ASSERT_EQ(mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr), 0) << strerror(errno);
    ASSERT_EQ(mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
    for (const Writer &w : kWriters) {
        SCOPED_TRACE(w.name);
        EXPECT_EQ(w.write(path.c_str()), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
        EXPECT_EQ(ReadFile(path), kOriginal);
    }
    umount(dir.c_str());
}

TEST(KeyValueRewrite, FullFileSystemKeepsTheOldFile)
{
    const std::string dir = "/mnt/kv-small";
    const std::string path = dir + "/x.conf";
    MakeDirs(dir);
    ASSERT_EQ(mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=16k"), 0) << strerror(errno);
    // Written after the mount, since a file made before it would be hidden beneath the tmpfs. Its
    // 8 bytes fit into the 16 KiB; the 64 KiB value below is four times the whole file system and
    // cannot.
    WriteFile(path, kOriginal);
    const std::string huge(64 * 1024, 'v');
    TLIBCErrSetCode(0);
    EXPECT_EQ(TLIBCFileSetKeyValue(path.c_str(), "a", huge.c_str(), nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_WRITE);
    EXPECT_EQ(ReadFile(path), kOriginal);
    EXPECT_TRUE(Leftovers(path).empty());
    umount(dir.c_str());
}

// The step a failed rewrite names, for the writers whose log lines tell them apart.
TEST(RewriteFailedStep, NamesWhereTheRewriteStopped)
{
    using tarv::file::RewriteEnd;
    using tarv::file::RewriteStep;
    MakeDirs("/mnt/step-small");
    ASSERT_EQ(mount("tmpfs", "/mnt/step-small", "tmpfs", 0, "size=16k"), 0) << strerror(errno);
    WriteFile("/etc/step-mounted.conf", kOriginal);
    // Being a mount point is enough to make the rename fail, so this one is not made read-only as
    // well.
    ASSERT_EQ(mount("/etc/step-mounted.conf", "/etc/step-mounted.conf", nullptr, MS_BIND, nullptr), 0);
    WriteFile("/etc/step.conf", kOriginal);
    MakeDirs("/etc/step-ro");
    // The file has to be in place before the directory is remounted read-only two calls further
    // down.
    WriteFile("/etc/step-ro/x.conf", kOriginal);
    ASSERT_EQ(mount("/etc/step-ro", "/etc/step-ro", nullptr, MS_BIND, nullptr), 0);
    ASSERT_EQ(mount(nullptr, "/etc/step-ro", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
    // path, end and text drive the rewrite: text is what the end callback puts out and end is what
    // it then returns. step is the value expected in failedStep.
    const struct {
        const char *what;
        const char *path;
        RewriteEnd end;
        std::string text;
        RewriteStep step;
    } cases[] = {
        {"replaced", "/etc/step.conf", RewriteEnd::kCommit, "a=1\n", RewriteStep::kNone},
        {"missing and not to be created", "/etc/step-missing.conf", RewriteEnd::kCommit, "", RewriteStep::kOpen},
        {"no temporary file beside it", "/etc/step-ro/x.conf", RewriteEnd::kCommit, "a=1\n",
         RewriteStep::kTempCreate},
        {"the content refused", "/etc/step.conf", RewriteEnd::kFail, "", RewriteStep::kContent},
        {"a full file system", "/mnt/step-small/x.conf", RewriteEnd::kCommit, "a=1\n", RewriteStep::kFlush},
        {"a name that cannot be renamed over", "/etc/step-mounted.conf", RewriteEnd::kCommit, "a=1\n",
         RewriteStep::kRename},
    };
    // The old file gets its block before the filler takes the rest; the other way round there
    // would be no room for it.
    WriteFile("/mnt/step-small/x.conf", kOriginal);
    {
        // Filled to the last block, so that the small new content fails at its flush.
        std::ofstream filler("/mnt/step-small/filler");
        // 64 KiB into 16 KiB cannot fit, so the stream fails part-way, which is intended and not
        // checked. The closing brace flushes and closes the file before the cases run.
        filler << std::string(64 * 1024, 'f');
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts at kRead, which no case expects, so that a rewrite that left the step unset would
        // fail the comparison, in the successful case too.
        RewriteStep step = RewriteStep::kRead;
        tarv::file::Rewrite rewrite;
        // Puts nothing out for the old lines, so the new content comes from the end callback
        // alone.
        rewrite.line = [](std::string_view, tarv::file::RewriteOut &) { return true; };
        // Captures by reference, which is fine because the callback is called while c and step are
        // still in scope.
        rewrite.end = [&](tarv::file::RewriteOut &out) {
            // The refusal records its own error code first. In that case text is empty, so Put has
            // nothing to write and the callback goes on to return c.end, which is kFail.
            if (c.end == RewriteEnd::kFail)
                TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            return out.Put(c.text) ? c.end : RewriteEnd::kFail;
        };
        rewrite.failedStep = &step;
        // The result is not looked at, since the cases mix success and failure; the step alone is
        // under test.
        tarv::file::RewriteFile(c.path, rewrite);
        EXPECT_EQ(static_cast<int>(step), static_cast<int>(c.step));
    }
    umount("/etc/step-mounted.conf");
    umount("/etc/step-ro");
    umount("/mnt/step-small");
}

TEST(KeyValueRewrite, OutOfDescriptorsFailsAndTouchesNothing)
{
    const std::string path = "/etc/kv-fds.conf";
    const std::string missing = "/etc/kv-fds-missing.conf";
    WriteFile(path, kOriginal);
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    // With no descriptor left the old file cannot be opened; with one it can, but the
    // temporary file cannot be made.
    for (int spare = 0; spare <= 1; ++spare) {
        for (const Writer &w : kWriters) {
            SCOPED_TRACE(std::string(w.name) + " with spare descriptors: " + std::to_string(spare));
            struct rlimit low = old;
            // Lowers the soft limit alone, so it can be raised again afterwards, and keeps the
            // number of descriptors to fill small.
            low.rlim_cur = 64;
            ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
            std::vector<int> held;
            // Copies descriptor 0 until dup fails, which uses up every free number below the
            // limit.
            for (int fd; (fd = dup(0)) >= 0;)
                held.push_back(fd);
            // Gives back as many descriptors as the round asks for: none in the first, one in the
            // second. That one goes to the old file, and the temporary file then finds none left.
            for (int i = 0; i < spare && !held.empty(); ++i) {
                close(held.back());
                held.pop_back();
            }
            TLIBCErrSetCode(0);
            const int ret = w.write(path.c_str());
            // Read at once, because the second write below would replace it with its own code.
            const int code = TLIBCErrGet();
            // Without a descriptor even a missing file fails to open with EMFILE, which
            // is no reason to create it.
            const int retMissing = spare == 0 ? w.write(missing.c_str()) : -1;
            // The descriptors and the limit are restored before the checks, since ReadFile and
            // Leftovers have to open things themselves.
            for (int fd : held)
                close(fd);
            setrlimit(RLIMIT_NOFILE, &old);
            EXPECT_EQ(ret, -1);
            // With no spare descriptor the old file fails to open, so RemoveKey is expected to
            // leave 0 and the others to set TLIB_ERR_OPEN. With one spare the old file opens and
            // making the temporary file fails, which gives TLIB_ERR_OPEN for all four.
            EXPECT_EQ(code, spare == 0 ? w.unopenedCode : TLIB_ERR_OPEN);
            // With one spare descriptor the missing file is not tried and retMissing is simply -1,
            // so this check has meaning in the first round.
            EXPECT_EQ(retMissing, -1);
            EXPECT_EQ(ReadFile(path), kOriginal);
            EXPECT_TRUE(Leftovers(path).empty());
            EXPECT_FALSE(Exists(missing));
        }
    }
}

TEST(KeyValueRewrite, OnlyAMissingFileIsCreated)
{
    // A plain file used as a directory in the path below makes the open fail for a reason other
    // than a missing name, and a writer must not take that as leave to create the file.
    WriteFile("/etc/kv-plain", "not a directory\n");
    for (const Writer &w : kWriters) {
        SCOPED_TRACE(w.name);
        TLIBCErrSetCode(0);
        EXPECT_EQ(w.write("/etc/kv-plain/x.conf"), -1);  // ENOTDIR, not ENOENT
        EXPECT_EQ(TLIBCErrGet(), w.unopenedCode);
        // RemoveKey tells the two failures apart: it leaves the code at 0 for the path above but
        // sets TLIB_ERR_OPEN for a directory. The code is not reset in between, and the 0 just
        // checked shows that the new one comes from this call.
        EXPECT_EQ(w.write("/etc"), -1);  // a directory
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
    }
    EXPECT_EQ(ReadFile("/etc/kv-plain"), "not a directory\n");
}

TEST(KeyValueRewrite, LinksAtNamesInTmpAreNotFollowed)
{
    const std::string target = "/etc/kv-target.conf";
    const std::string link = "/tmp/kv-link.conf";
    WriteFile(target, "secret=1\n", 0600);
    // The test makes this link itself, so the refusal rests on where the link lies and not on who
    // made it. Links in /etc are followed, as the RewriteLinks test shows.
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    char buf[16];
    EXPECT_EQ(TLIBCFileGetKeyValue(link.c_str(), "secret", buf, sizeof(buf), 0), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
    for (const Writer &w : kWriters) {
        SCOPED_TRACE(w.name);
        EXPECT_EQ(w.write(link.c_str()), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
        struct stat st;
        // lstat looks at the link itself; stat would follow it and report the target, hiding a
        // link that had been replaced by a file.
        ASSERT_EQ(lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
    EXPECT_EQ(ReadFile(target), "secret=1\n");

    // A plain file in /tmp is read and rewritten as anywhere else.
    WriteFile("/tmp/kv-plain.conf", kOriginal);
    // 1 is the result for a file that was rewritten, against -1 for the refused link above.
    EXPECT_EQ(SetA("/tmp/kv-plain.conf"), 1);
    EXPECT_EQ(ReadFile("/tmp/kv-plain.conf"), "a=changed\nb=2\n");
}

TEST(KeyValueRewrite, FoldersOthersMayWriteAreTreatedAsTmpIs)
{
    // Not only a folder anyone may write: one of a user's own (a share's), one its group
    // may write, and root's own folder below one of those, where the user may swap it.
    struct Case {
        const char *what;
        const char *dir;
        // These return void because the ASSERT macros they use contain a plain return.
        void (*make)();
    } cases[] = {
        {"a share folder of its user's", "/volume1/share",
         [] {
             MakeDirs("/volume1/share");
             ASSERT_EQ(chown("/volume1/share", 1000, 100), 0);
         }},
        {"a folder its group may write", "/var/shared",
         [] {
             MakeDirs("/var/shared");
             ASSERT_EQ(chmod("/var/shared", 0775), 0);
         }},
        {"root's folder below a user's", "/volume1/share/sub",
         [] {
             // Both folders start as root's and then the upper one is handed to user 1000. Whoever
             // owns a folder can rename what lies in it and put something else in its place, so
             // the owner of sub alone says too little.
             MakeDirs("/volume1/share/sub");
             ASSERT_EQ(chown("/volume1/share", 1000, 100), 0);
         }},
        // The folder it leads to is root's alone, but the link lies where its user may swap it.
        {"a user's link in a share to a folder of root's", "/volume1/share/sub",
         [] {
             tarvtest::RemoveAll("/etc/kv-linked");
             MakeDirs("/etc/kv-linked");
             MakeDirs("/volume1/share");
             ASSERT_EQ(chown("/volume1/share", 1000, 100), 0);
             // Here c.dir is itself a link, so the names built from it below end up in
             // /etc/kv-linked. Looking at the final folder alone would find root's; each step of
             // the path as given has to count.
             ASSERT_EQ(symlink("/etc/kv-linked", "/volume1/share/sub"), 0);
             // lchown changes the owner of the link; chown would go through it and hand over
             // /etc/kv-linked instead.
             ASSERT_EQ(lchown("/volume1/share/sub", 1000, 100), 0);
         }},
    };
    const std::string target = "/etc/kv-target.conf";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Three of the cases use /volume1/share with different owners and contents, so each one
        // starts without it.
        tarvtest::RemoveAll("/volume1/share");
        tarvtest::RemoveAll("/var/shared");
        c.make();
        WriteFile(target, "secret=1\n", 0600);
        const std::string link = std::string(c.dir) + "/kv-link.conf";
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        char buf[16];
        EXPECT_EQ(TLIBCFileGetKeyValue(link.c_str(), "secret", buf, sizeof(buf), 0), -1);
        for (const Writer &w : kWriters) {
            SCOPED_TRACE(w.name);
            EXPECT_EQ(w.write(link.c_str()), -1);
        }
        EXPECT_EQ(ReadFile(target), "secret=1\n");

        // The user's own file there is the user's, not one of the system's.
        const std::string planted = std::string(c.dir) + "/planted.conf";
        WriteFile(planted, "a=planted\n", 0644, 1000, 100);
        TLIBCErrSetCode(0);
        // A positive result would mean that a value was read. Both 0 and -1 are accepted, as the
        // point is that "planted" does not come back.
        EXPECT_LE(TLIBCFileGetKeyValue(planted.c_str(), "a", buf, sizeof(buf), 0), 0);
    }
}

TEST(WholeFileWrite, KeepsOwnerAndModeAndCreatesOnlyWhenAsked)
{
    // Owner, group and mode differ from what a new file of root's would get, so the checks below
    // can tell whether they were carried over from the old file.
    WriteFile("/etc/whole.conf", "old\n", 0640, 123, 45);
    ASSERT_EQ(tarv::file::WriteWholeFile("/etc/whole.conf", "new content\nno newline"), 0);
    EXPECT_EQ(ReadFile("/etc/whole.conf"), "new content\nno newline");
    struct stat st;
    ASSERT_EQ(stat("/etc/whole.conf", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, 123u);
    EXPECT_EQ(st.st_gid, 45u);
    EXPECT_TRUE(Leftovers("/etc/whole.conf").empty());

    TLIBCErrSetCode(0);
    // Without a mode the call refuses to create the file. The same call with 0600 below creates
    // it, and with just that mode.
    EXPECT_EQ(tarv::file::WriteWholeFile("/etc/whole-missing.conf", "x"), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
    EXPECT_FALSE(Exists("/etc/whole-missing.conf"));
    ASSERT_EQ(tarv::file::WriteWholeFile("/etc/whole-missing.conf", "x", 0600), 0);
    ASSERT_EQ(stat("/etc/whole-missing.conf", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadFile("/etc/whole-missing.conf"), "x");
}

TEST(WholeFileWrite, AFreshCopyReplacesWhateverStandsAtTheName)
{
    // A link or another user's file at the name: neither followed nor taken over.
    WriteFile("/etc/fresh-target", "precious\n");
    ASSERT_EQ(symlink("/etc/fresh-target", "/tmp/fresh-link"), 0);
    WriteFile("/tmp/fresh-foreign", "theirs\n", 0666, 1000, 1000);
    for (const char *path : {"/tmp/fresh-link", "/tmp/fresh-foreign", "/tmp/fresh-new"}) {
        SCOPED_TRACE(path);
        ASSERT_EQ(tarv::file::WriteWholeFile(path, "value", 0644, true, std::string(path) + ".tmp"), 0);
        struct stat st;
        ASSERT_EQ(lstat(path, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        EXPECT_EQ(ReadFile(path), "value");
        // Leftovers would list "fresh-link.tmp" for "fresh-link", so this also shows that the name
        // passed as the last argument is gone afterwards.
        EXPECT_EQ(Leftovers(path), std::vector<std::string>{});
    }
    EXPECT_EQ(ReadFile("/etc/fresh-target"), "precious\n");
}

TEST(WholeFileWrite, ACopyOverTakesTheSourceBytesAndTheRewritesOptions)
{
    const char raw[] = "zone\0\x01\xff data";
    // The length is given because the data holds a zero byte: sizeof is 13 with the terminator, so
    // 12 bytes are kept, where a plain C string would end after "zone".
    const std::string binary(raw, sizeof raw - 1);
    // The source is root's with 0600 and the target has 0640 and another owner, so the checks show
    // that the copy takes the bytes from the one and the owner and mode from the other.
    WriteFile("/etc/copy-source", binary, 0600);
    WriteFile("/etc/copy-target", "old\n", 0640, 123, 45);
    ASSERT_EQ(tarv::file::CopyFileOver("/etc/copy-source", "/etc/copy-target", tarv::file::Rewrite{}), 0);
    EXPECT_EQ(ReadFile("/etc/copy-target"), binary);
    struct stat st;
    ASSERT_EQ(stat("/etc/copy-target", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, 123u);
    EXPECT_TRUE(Leftovers("/etc/copy-target").empty());

    // A link at the name is itself replaced when asked, its target left alone.
    WriteFile("/etc/copy-link-target", "precious\n");
    ASSERT_EQ(symlink("/etc/copy-link-target", "/etc/copy-link"), 0);
    tarv::file::Rewrite link;
    link.createMode = 0644;
    // Without this a link in /etc is followed and its target rewritten, as in the RewriteLinks
    // test.
    link.replaceLink = true;
    ASSERT_EQ(tarv::file::CopyFileOver("/etc/copy-source", "/etc/copy-link", link), 0);
    ASSERT_EQ(lstat("/etc/copy-link", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadFile("/etc/copy-link"), binary);
    EXPECT_EQ(ReadFile("/etc/copy-link-target"), "precious\n");

    // A source that cannot be read leaves the target as it was.
    TLIBCErrSetCode(0);
    EXPECT_EQ(tarv::file::CopyFileOver("/etc/copy-missing", "/etc/copy-target", tarv::file::Rewrite{}), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
    EXPECT_EQ(ReadFile("/etc/copy-target"), binary);
    // A directory can be opened for reading but not read, so this source fails one step later than
    // the missing one and gives TLIB_ERR_READ instead of TLIB_ERR_OPEN.
    MakeDirs("/etc/copy-dir");
    TLIBCErrSetCode(0);
    EXPECT_EQ(tarv::file::CopyFileOver("/etc/copy-dir", "/etc/copy-target", tarv::file::Rewrite{}), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_READ);
    EXPECT_EQ(ReadFile("/etc/copy-target"), binary);
    EXPECT_TRUE(Leftovers("/etc/copy-target").empty());
}

// Runs f in a child process: its result (as an exit byte), or -1000 when it did not end
// within the time.
int InChild(const std::function<int()> &f, int timeoutMs = 3000)
{
    // A call that hangs would hold up the whole test run; in a child it can be killed. The child
    // leaves through _exit, so it runs none of the exit handlers it shares with the test program.
    pid_t pid = fork();
    if (pid == 0)
        _exit(f() & 0xff);
    // Asks every 10 ms without blocking, so the default of 3000 allows 300 tries and a quick child
    // ends the wait early. A child ended by a signal gives -1001, which no exit byte can equal.
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        int st = 0;
        if (waitpid(pid, &st, WNOHANG) == pid)
            return WIFEXITED(st) ? WEXITSTATUS(st) : -1001;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    // Reaps the killed child, so that no zombie is left behind.
    waitpid(pid, nullptr, 0);
    return -1000;
}

// 0 when the call failed as opening a file fails, else 1.
int OpenFailure(int ret) { return ret == -1 && TLIBCErrGet() == TLIB_ERR_OPEN ? 0 : 1; }

TEST(HostileFiles, AFifoNeverHoldsAReaderOrAWriterUp)
{
    // Planted by anyone in /tmp, or given as a version file: nobody ever writes into them.
    for (const char *path : {"/tmp/update.message", "/etc/fifo-version"}) {
        SCOPED_TRACE(path);
        // Opening a FIFO for reading normally blocks until somebody opens it for writing, which
        // nobody does here.
        ASSERT_EQ(mkfifo(path, 0666), 0);
        // The error code is set in the child's memory and is lost with it, so OpenFailure judges
        // it there and passes just 0 or 1 back.
        EXPECT_EQ(InChild([path] {
                      char buf[64];
                      return OpenFailure(TLIBCFileGetKeyValue(path, "buildnumber", buf, sizeof(buf), 0));
                  }),
                  0);
        EXPECT_EQ(InChild([path] { return OpenFailure(TLIBCFileSetKeyValue(path, "extramsg", "x", nullptr)); }), 0);
        EXPECT_EQ(InChild([path] { return OpenFailure(TLIBCFileAddLine(path, "x", "x", 0)); }), 0);
        struct stat st;
        ASSERT_EQ(lstat(path, &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "left as it was";
    }
}

TEST(HostileFiles, ARemovalNeverOpensWhatALinkInTmpLeadsTo)
{
    // Root opens the name as the rewrite does, once: never through a link planted there, to
    // a FIFO or to a file of root's (a device would be opened the same way).
    const std::string link = "/tmp/vspace_layer.status";
    struct Case {
        const char *what;
        const char *target;
        std::function<bool()> make;
    } cases[] = {
        {"a FIFO", "/tmp/kv-fifo", [] { return mkfifo("/tmp/kv-fifo", 0666) == 0; }},
        {"a file of root's", "/etc/kv-target.conf",
         [] {
             WriteFile("/etc/kv-target.conf", "u-1=\"SPACE:/dev/a\"\n", 0600);
             return true;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tarvtest::RemoveAll(link);
        tarvtest::RemoveAll(c.target);
        ASSERT_TRUE(c.make());
        ASSERT_EQ(symlink(c.target, link.c_str()), 0);
        // Non-blocking, so that the read below returns -1 at once when no event has come instead
        // of waiting for one.
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        // The watch follows the target and not the link, so an open through the link would be
        // reported as well. It is set before the removal, and the target is not read back until
        // the loop is over, as that would count as an open.
        ASSERT_GE(inotify_add_watch(watch, c.target, IN_OPEN), 0);
        // A marker that is not 0, so that a call that leaves the code alone can be told from one
        // that clears it.
        TLIBCErrSetCode(TLIB_ERR_NOT_FOUND);
        EXPECT_EQ(TLIBCFileRemoveKey(link.c_str(), "u-1"), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NOT_FOUND) << "a name that cannot be opened sets no code";
        char events[256];
        EXPECT_LT(read(watch, events, sizeof events), 0) << "the target was opened";
        close(watch);
        struct stat st;
        ASSERT_EQ(lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
    EXPECT_EQ(ReadFile("/etc/kv-target.conf"), "u-1=\"SPACE:/dev/a\"\n");
}

TEST(HostileFiles, OtherUsersFilesInTmpCountAsAbsent)
{
    char buf[64];
    TLIBCErrSetCode(0);
    // What a missing file gives is measured here instead of being written down, and the refused
    // files below must match it in both result and code.
    const int missing = TLIBCFileGetKeyValue("/tmp/none.conf", "a", buf, sizeof(buf), 0);
    const int missingCode = TLIBCErrGet();
    struct Case {
        const char *name;
        mode_t mode;
        uid_t uid;
        bool read;
    } cases[] = {
        {"another user's", 0644, 1000, false},
        {"root's, writable by others", 0666, 0, false},
        {"root's, writable by its group", 0664, 0, false},
        {"root's alone", 0644, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The user's number serves as the group too, so the case writable by its group has root's
        // group and is still refused.
        WriteFile("/tmp/planted.conf", "a=planted\n", c.mode, c.uid, c.uid);
        TLIBCErrSetCode(0);
        const int got = TLIBCFileGetKeyValue("/tmp/planted.conf", "a", buf, sizeof(buf), 0);
        if (c.read) {
            EXPECT_GT(got, 0);
            EXPECT_STREQ(buf, "planted");
        } else {
            EXPECT_EQ(got, missing);
            EXPECT_EQ(TLIBCErrGet(), missingCode);
        }
    }
    // The same file outside a directory others may write is an ordinary file.
    WriteFile("/etc/users.conf", "a=kept\n", 0644, 1000, 1000);
    EXPECT_GT(TLIBCFileGetKeyValue("/etc/users.conf", "a", buf, sizeof(buf), 0), 0);
}

TEST(HostileFiles, ARewriteInTmpNeverHandsTheFileBackToAnotherUser)
{
    WriteFile("/tmp/update.message", "shown=whatever they like\n", 0666, 1000, 1000);
    // Returns 1, as for any rewrite, although the old content is dropped: a file of another user's
    // in /tmp counts as absent, so there is nothing to carry over.
    ASSERT_EQ(TLIBCFileSetKeyValue("/tmp/update.message", "extramsg", "too old", nullptr), 1);
    struct stat st;
    ASSERT_EQ(lstat("/tmp/update.message", &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 0u);
    // The old mode was 0666, so this shows that the mode is not taken over from the foreign file
    // either.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    // Their content was not the system's: the new file holds only what was set.
    EXPECT_EQ(ReadFile("/tmp/update.message"), "extramsg=too old\n");
    EXPECT_TRUE(Leftovers("/tmp/update.message").empty());
}

TEST(RewriteLeftovers, TemporaryFilesOfDeadWritersAreRemovedByTheNextRewrite)
{
    const std::string path = "/etc/kv-stale.conf";
    WriteFile(path, kOriginal);
    // Writers killed part-way through a rewrite, again and again.
    for (int i = 0; i < 20; ++i) {
        pid_t writer = fork();
        if (writer == 0) {
            for (;;)
                TLIBCFileSetKeyValue(path.c_str(), "a", std::string(100000, 'x').c_str(), nullptr);
        }
        // Between 5 and 11 ms, changing with i, so that the kills land at different points of a
        // rewrite.
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + i % 7));
        kill(writer, SIGKILL);
        waitpid(writer, nullptr, 0);
    }
    // A temporary file whose writer is gone, and one of a writer still at work (this
    // test's parent stands in for it).
    pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    // Once waited for, the process is gone for good; a zombie would still hold its number and
    // could pass for a writer at work.
    waitpid(dead, nullptr, 0);
    // Built like the temporary names of the rewrite: the path, the writer's process number and six
    // characters. The number is what tells a dead writer's file from a live one's.
    const std::string stale = path + "." + std::to_string(dead) + ".AbCdEf";
    const std::string live = path + "." + std::to_string(getppid()) + ".GhIjKl";
    WriteFile(stale, "torn");
    WriteFile(live, "in progress");

    ASSERT_EQ(TLIBCFileSetKeyValue(path.c_str(), "b", "3", nullptr), 1);
    // substr(5) cuts "/etc/" off, since Leftovers gives bare names. The live writer's file must be
    // the sole one left, so the files of the 20 killed writers have to be gone too.
    EXPECT_EQ(Leftovers(path), std::vector<std::string>{live.substr(5)});
    EXPECT_EQ(ReadFile(path).find("b=3\n") != std::string::npos, true);
    // Nothing torn: the file is one of the whole versions.
    const std::string now = ReadFile(path);
    // The first form is right if no killed writer finished a rewrite, the second if at least one
    // did. In both, "b" has gone from 2 to 3 and the value of "a" is whole.
    EXPECT_TRUE(now == "a=1\nb=3\n" || now == "a=" + std::string(100000, 'x') + "\nb=3\n");
}

TEST(RewriteLinks, ALinkOutsideTmpKeepsPointingAtTheRewrittenTarget)
{
    MakeDirs("/var/persist");
    WriteFile("/var/persist/setting.conf", "a=1\nb=2\n", 0640, 7, 8);
    // A relative target counts from the folder of the link, here /etc, and not from the working
    // directory.
    ASSERT_EQ(symlink("../var/persist/setting.conf", "/etc/setting-link.conf"), 0);  // relative
    ASSERT_EQ(symlink("/etc/setting-link.conf", "/etc/setting-chain.conf"), 0);     // a link to a link
    for (const char *name : {"/etc/setting-link.conf", "/etc/setting-chain.conf"}) {
        SCOPED_TRACE(name);
        // The value is the link's own name, so the second pass has to write a different text and
        // cannot pass on the result of the first.
        ASSERT_EQ(TLIBCFileSetKeyValue(name, "a", name, nullptr), 1);
        struct stat st;
        ASSERT_EQ(lstat(name, &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
        EXPECT_EQ(ReadFile("/var/persist/setting.conf"), std::string("a=") + name + "\nb=2\n");
        ASSERT_EQ(stat("/var/persist/setting.conf", &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(st.st_uid, 7u);
        EXPECT_EQ(st.st_gid, 8u);
    }
    // The temporary file could have been made beside the target or beside either link, so all
    // three places are checked.
    EXPECT_TRUE(Leftovers("/var/persist/setting.conf").empty());
    EXPECT_TRUE(Leftovers("/etc/setting-link.conf").empty());
    EXPECT_TRUE(Leftovers("/etc/setting-chain.conf").empty());
}

TEST(RewriteFixedTemporaryName, UsedOnlyWhereNobodyElseCanPlantIt)
{
    tarv::file::Rewrite rewrite;
    // No line callback is set, so the new content is just what this one puts out.
    rewrite.end = [](tarv::file::RewriteOut &out) {
        return out.Put("new\n") ? tarv::file::RewriteEnd::kCommit : tarv::file::RewriteEnd::kFail;
    };
    // A leftover of a killed writer at the fixed name is simply written over.
    WriteFile("/etc/fixed.conf", "old\n", 0640, 7, 8);
    WriteFile("/etc/fixed.conf.tmp", "torn");
    rewrite.tempName = "/etc/fixed.conf.tmp";
    ASSERT_EQ(tarv::file::RewriteFile("/etc/fixed.conf", rewrite), 1);
    EXPECT_EQ(ReadFile("/etc/fixed.conf"), "new\n");
    // The fixed name is gone because the finished temporary file was renamed onto the target. The
    // checks below show that owner and mode come from the old file, not from the leftover.
    EXPECT_FALSE(Exists("/etc/fixed.conf.tmp"));
    struct stat st;
    ASSERT_EQ(stat("/etc/fixed.conf", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, 7u);

    // A link planted at the fixed name is never written through.
    WriteFile("/etc/fixed.conf", "old\n");
    WriteFile("/etc/victim", "keep\n");
    ASSERT_EQ(symlink("/etc/victim", "/etc/fixed.conf.tmp"), 0);
    // The rewrite object still names the same temporary file, which is now a link. The call fails
    // before anything is written, so both the link's target and the file to be rewritten keep
    // their text.
    EXPECT_EQ(tarv::file::RewriteFile("/etc/fixed.conf", rewrite), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
    EXPECT_EQ(ReadFile("/etc/victim"), "keep\n");
    EXPECT_EQ(ReadFile("/etc/fixed.conf"), "old\n");

    // In a directory others may write a fixed name is refused outright.
    WriteFile("/tmp/fixed.conf", "old\n");
    rewrite.tempName = "/tmp/fixed.conf.tmp";
    EXPECT_EQ(tarv::file::RewriteFile("/tmp/fixed.conf", rewrite), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
    EXPECT_EQ(ReadFile("/tmp/fixed.conf"), "old\n");
    // Refused before the temporary file was made, not cleaned up later by a successful rename, as
    // the old content above shows.
    EXPECT_FALSE(Exists("/tmp/fixed.conf.tmp"));
}

}  // namespace

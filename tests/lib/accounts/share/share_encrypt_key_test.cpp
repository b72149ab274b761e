// The keys of encrypted shares: the wrapping hash and its salt setting, the key check,
// the key files and their backups, the export, the key rename and the name checks of the
// actions, over the stand-in pass-phrase tools.
#include <crypt.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "encrypt_fixture.h"
#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/share.h"
#include "tarv_test.h"

using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

namespace {

// Exercises the functions that hash, store, check, export, rename and find the key files of
// encrypted shares. A test writes a key file or a request, calls the library, and then compares
// the return code, the TLIBC error, the arguments and input recorded by the tools, and what is
// left on disk. The fixture clears the salt variable and the syslog before a test, so that hashes
// and log searches start from a known state. Loops install the tools again for each case, because
// call counts and scripted answers belong to one installation.
constexpr char kKeyDir[] = "/usr/tarv/etc/.encrypt";
constexpr char kDocsKey[] = "/usr/tarv/etc/.encrypt/docs";
constexpr char kPass[] = "s3cret-Phrase";

// Computes the expected hash apart from the library, so the tests do not compare its output with
// itself. A null result from crypt_r becomes an empty string, since a std::string must not be
// built from a null pointer.
std::string Crypt(const char *text, const char *salt)
{
    // crypt_r needs its work area zeroed before the first call, which the braces do. The result
    // points into this local object, so it has to be copied into the returned string before the
    // function ends.
    crypt_data data{};
    const char *h = crypt_r(text, salt, &data);
    return h != nullptr ? h : "";
}

// What the process printed on its standard output during fn.
template <class F>
std::string Stdout(F &&fn)
{
    // Text already waiting in the stdio buffer goes out to the old output first; otherwise it
    // would be flushed later into the temporary file and be taken for output of fn.
    fflush(stdout);
    const int saved = dup(1);
    char name[] = "/tmp/stdout.XXXXXX";
    const int fd = mkstemp(name);
    dup2(fd, 1);
    fn();
    // The second flush must come before descriptor 1 is restored: bytes that fn left in the stdio
    // buffer would otherwise reach the real output and be absent from the result.
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(fd);
    // mkstemp has replaced the X characters in the array, so name now holds the real path. Reading
    // by path starts at the beginning of the file, whatever offset the writes left on the
    // descriptor.
    const std::string out = ReadFile(name);
    unlink(name);
    return out;
}

class ShareEncryptKey : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hash functions read this variable from the process environment, so a value inherited
        // from outside would change the salt that the expected hashes are built with.
        unsetenv("TARV_SHARE_ENCRYPT_SALT");
        tarvtest::MakeDirs(kKeyDir, 0700);
        tarvtest::SyslogClear();
    }
    // A failed ASSERT leaves a test body at once and skips its own unsetenv; clearing the variable
    // here as well keeps its salt from reaching the next test.
    void TearDown() override { unsetenv("TARV_SHARE_ENCRYPT_SALT"); }

    // No pass phrase, key text, wrapping hash or salt in any syslog line.
    static void NoSecretLogged(const std::vector<std::string> &secrets)
    {
        // A plain substring search over the captured lines. The strings passed in must not be
        // empty, because find returns 0 for an empty string and the check would then fail on any
        // line.
        for (const auto &line : tarvtest::SyslogMessages())
            for (const auto &s : secrets)
                EXPECT_EQ(line.find(s), std::string::npos) << line;
    }
    // Each call of the tool got the secrets on its input only.
    static void OnInputOnly(const enctest::Tool &tool, const std::vector<std::string> &secrets)
    {
        // Arguments and environment are searched because other processes may be able to read them.
        // The input is not looked at here; tests compare it separately with the exact lines they
        // expect.
        for (const auto &call : tool.Calls()) {
            for (const auto &s : secrets) {
                for (const auto &a : call.argv)
                    EXPECT_EQ(a.find(s), std::string::npos) << a;
                for (const auto &e : call.env)
                    EXPECT_EQ(e.find(s), std::string::npos) << e;
            }
        }
    }

    // The initializer runs when the fixture is constructed, before SetUp, so a test can use the
    // tools at once. Assigning a new installation inside a loop gives that case an empty call
    // record and unscripted tools.
    enctest::Tools tools_ = enctest::Install();
};

TEST_F(ShareEncryptKey, HashIsMd5CryptWithTheSaltSetting)
{
    // An unset and an empty setting both fall back to the built-in salt. A setting of eight
    // characters from the crypt alphabet is taken as it is; five characters, nine characters, or
    // eight with a dollar sign among them are refused.
    const struct {
        const char *setting;  // nullptr: unset
        const char *salt;     // nullptr: refused
    } cases[] = {
        {nullptr, "$1$tRvXm4Qz"},
        {"", "$1$tRvXm4Qz"},
        {"Ab3./xyZ", "$1$Ab3./xyZ"},
        {"short", nullptr},
        {"nine-char", nullptr},
        {"abc$efgh", nullptr},
    };
    for (const auto &c : cases) {
        if (c.setting != nullptr)
            setenv("TARV_SHARE_ENCRYPT_SALT", c.setting, 1);
        else
            unsetenv("TARV_SHARE_ENCRYPT_SALT");
        // The buffer starts with a character in it, so the later comparison with an empty string
        // shows that a refused setting makes the function clear the output and not just leave it
        // alone.
        char buf[128] = "x";
        const int rc = ShareEncryptKeyHash("docs", buf, sizeof buf);
        if (c.salt == nullptr) {
            EXPECT_EQ(rc, -1) << c.setting;
            EXPECT_STREQ(buf, "") << c.setting;
            continue;
        }
        ASSERT_EQ(rc, 0) << c.salt;
        EXPECT_EQ(std::string(buf), Crypt("docs", c.salt)) << c.salt;
        // rfind with position 0 can match only at the start, so this is a prefix test: the salt
        // with its method marker and then a dollar sign must come before the hash proper.
        EXPECT_EQ(std::string(buf).rfind(std::string(c.salt) + "$", 0), 0u) << buf;
    }
    unsetenv("TARV_SHARE_ENCRYPT_SALT");
    // Twelve bytes cannot even hold the prefix: the marker and salt take 11 characters, the
    // separator makes 12, and the terminating null needs one more. The function has to report the
    // size and not cut the hash short.
    char small[12];
    EXPECT_EQ(ShareEncryptKeyHash("docs", small, sizeof small), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BUF_TOO_SMALL);
    NoSecretLogged({"tRvXm4Qz", "Ab3./xyZ", "nine-char"});
}

TEST_F(ShareEncryptKey, VerifyOverTheUnwrapTool)
{
    // Two different hashes are in play. The one made from the share name wraps the key file and
    // goes to the tool; the verifier is made from the pass phrase and is the text stored inside
    // the file.
    const std::string docsWrap = enctest::Hash("docs");
    const std::string verifier = Crypt(kPass, "$1$tRvXm4Qz");
    const std::string salt = "$1$tRvXm4Qz";
    enum Prep { kPlainKey, kVerifierKey, kNoKey };
    // Source 2 compares the phrase with the stored text, source 3 compares its hash, and source 4
    // fills the phrase from the file. Source 1 chooses by the record: status 0x7 has bit 0x4 and
    // is handled like 2, while 0x3 is handled like 3, so a plain key under 0x3 is a mismatch even
    // with the right phrase.
    struct Case {
        const char *what;
        Prep prep;
        int source;
        const char *pass;
        uint32_t status;  // of the share record in the request
        bool oneLine;     // the unwrap tool prints only its header
        int rc;
        int err;
        const char *passAfter;
    } cases[] = {
        {"pass phrase kept", kPlainKey, 2, kPass, 0x3, false, 0, 0, kPass},
        {"pass phrase wrong", kPlainKey, 2, "wrong", 0x3, false, -1, TLIB_ERR_ENC_KEY_MISMATCH, "wrong"},
        {"verifier", kVerifierKey, 3, kPass, 0x3, false, 0, 0, kPass},
        {"verifier wrong", kVerifierKey, 3, "wrong", 0x3, false, -1, TLIB_ERR_ENC_KEY_MISMATCH, "wrong"},
        {"plain key is no verifier", kPlainKey, 3, kPass, 0x3, false, -1, TLIB_ERR_ENC_KEY_MISMATCH, kPass},
        {"one line", kPlainKey, 2, kPass, 0x3, true, -1, TLIB_ERR_ENC_KEY_MISMATCH, kPass},
        {"read the key", kPlainKey, 4, "", 0x3, false, 0, 0, kPass},
        {"read without key file", kNoKey, 4, "", 0x3, false, -1, TLIB_ERR_ENC_KEY_MISSING, ""},
        {"auto: mounted automatically", kPlainKey, 1, kPass, 0x7, false, 0, 0, kPass},
        {"auto: verifier", kVerifierKey, 1, kPass, 0x3, false, 0, 0, kPass},
        {"auto: verifier expected", kPlainKey, 1, kPass, 0x3, false, -1, TLIB_ERR_ENC_KEY_MISMATCH, kPass},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The key file of the case before must go, or the cases prepared with kNoKey would find
        // one and run the unwrap tool.
        unlink(kDocsKey);
        if (c.prep == kPlainKey)
            enctest::WriteKeyFile(kDocsKey, kPass, docsWrap);
        else if (c.prep == kVerifierKey)
            enctest::WriteKeyFile(kDocsKey, verifier, docsWrap);
        tools_ = enctest::Install();
        if (c.oneLine)
            tools_.unwrap.Script("printf 'Passphrase:\\n'\nexit 0");
        TARVSHARE share{};
        share.szName = const_cast<char *>("docs");
        share.szPath = const_cast<char *>("/volume1/docs");
        share.status = c.status;
        TARVSHAREENCINFO req = enctest::Request("docs", c.source, c.pass);
        req.pShare = &share;
        // An arbitrary code set beforehand shows that the call writes the error itself: a success
        // must bring it back to 0, and a failure must replace it with its own code.
        TLIBCErrSetCode(0x1234);
        tarvtest::SyslogClear();
        EXPECT_EQ(KeyVerify(&req), c.rc);
        if (c.rc != 0) {
            EXPECT_EQ(TLIBCErrGet(), c.err);
        } else if (c.source != 4) {
            EXPECT_EQ(TLIBCErrGet(), 0);
        }
        // The phrase in the request stays as given, except for source 4, where an empty one is
        // filled with the text of the key file. When that file is missing it stays empty.
        EXPECT_STREQ(req.szPassphrase, c.passAfter);
        const auto calls = tools_.unwrap.Calls();
        ASSERT_EQ(calls.size(), c.prep == kNoKey ? 0u : 1u);
        if (!calls.empty()) {
            EXPECT_EQ(calls[0].argv, (std::vector<std::string>{enctest::kUnwrap, kDocsKey}));
            EXPECT_EQ(calls[0].input, docsWrap + "\n");
        }
        OnInputOnly(tools_.unwrap, {docsWrap, kPass, verifier});
        NoSecretLogged({docsWrap, kPass, verifier, salt});
    }
}

// Without a key file, a check creates one from the given phrase and has nothing to unwrap. Source
// 2 stores the phrase itself and source 3 its hash; a wrap tool that fails makes the check fail
// and leaves no key file.
TEST_F(ShareEncryptKey, VerifyMakesAMissingKeyAndReportsTheWrap)
{
    const struct {
        int source;
        int wrapStatus;
        int rc;
        const char *stored;  // key text in the new file; nullptr: none
    } cases[] = {
        {2, 0, 0, kPass},
        {3, 0, 0, "verifier"},
        {3, 1, -1, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        // The whole folder is removed, not just the key, so the check further down that it exists
        // with mode 0700 proves that the call made it again.
        tarvtest::RemoveAll(kKeyDir);
        tools_ = enctest::Install();
        if (c.wrapStatus != 0)
            tools_.wrap.Answer("", c.wrapStatus);
        TARVSHAREENCINFO req = enctest::Request("docs", c.source, kPass);
        EXPECT_EQ(KeyVerify(&req), c.rc);
        EXPECT_TRUE(tools_.unwrap.Calls().empty());
        ASSERT_EQ(tools_.wrap.Calls().size(), 1u);
        EXPECT_EQ(tools_.wrap.Calls()[0].argv, (std::vector<std::string>{enctest::kWrap, kDocsKey}));
        // The null entry has to be handled before the line below builds a std::string from it. The
        // word "verifier" in the table is a marker, replaced there by the computed hash.
        if (c.stored == nullptr) {
            EXPECT_FALSE(Exists(kDocsKey));
            continue;
        }
        const std::string key = std::string(c.stored) == "verifier" ? Crypt(kPass, "$1$tRvXm4Qz") : c.stored;
        EXPECT_EQ(tools_.wrap.Calls()[0].input, key + "\n" + enctest::Hash("docs") + "\n");
        EXPECT_EQ(enctest::KeyText(kDocsKey), key);
        struct stat st;
        ASSERT_EQ(stat(kKeyDir, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        // The first key of a share is backed up beside it.
        char backup[256] = "";
        ASSERT_EQ(ShareEncryptKeyFileFind(kKeyDir, "docs", backup, sizeof backup), 1);
        EXPECT_EQ(ReadFile(std::string(kKeyDir) + "/" + backup), ReadFile(kDocsKey));
    }
}

// An import unwraps two files in order: the uploaded one with the salt as its wrapping text, then
// the share's own key file with the hash of its name. The stored text is a verifier, so the
// imported phrase is hashed before the comparison. The upload is gone afterwards, whether or not
// it matched.
TEST_F(ShareEncryptKey, ImportedKeyIsCheckedAgainstTheSharesOwnKey)
{
    const std::string salt = "$1$tRvXm4Qz";
    const std::string verifier = Crypt(kPass, salt.c_str());
    enctest::WriteKeyFile(kDocsKey, verifier, enctest::Hash("docs"));
    const struct {
        const char *imported;
        int rc;
    } cases[] = {{kPass, 0}, {"other", -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.imported);
        tools_ = enctest::Install();
        enctest::WriteKeyFile("/tmp/upload.key", c.imported, salt);
        TARVSHARE share{};
        share.szName = const_cast<char *>("docs");
        share.szPath = const_cast<char *>("/volume1/docs");
        share.status = 0x3;
        TARVSHAREENCINFO req = enctest::Request("docs", 5);
        std::strcpy(req.szKeyFilePath, "/tmp/upload.key");
        req.pShare = &share;
        tarvtest::SyslogClear();
        EXPECT_EQ(KeyVerify(&req), c.rc);
        EXPECT_STREQ(req.szPassphrase, c.imported);
        EXPECT_FALSE(Exists("/tmp/upload.key"));
        const auto calls = tools_.unwrap.Calls();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].argv, (std::vector<std::string>{enctest::kUnwrap, "/tmp/upload.key"}));
        EXPECT_EQ(calls[0].input, salt + "\n");
        EXPECT_EQ(calls[1].argv, (std::vector<std::string>{enctest::kUnwrap, kDocsKey}));
        EXPECT_EQ(calls[1].input, enctest::Hash("docs") + "\n");
        OnInputOnly(tools_.unwrap, {salt, kPass});
        NoSecretLogged({salt, kPass, verifier, "tRvXm4Qz"});
    }
}

// Pasted between double quotes into a shell command, this path would close the quote, run touch on
// /tmp/x and comment out the rest. It has to reach the tool as one argument, byte for byte.
TEST_F(ShareEncryptKey, WrapRunsNoShellOverTheKeyFilePath)
{
    const std::string path = "/tmp/k\"; touch /tmp/x #";
    // The slash inside the odd name splits it into real folders, so the parent of the key file has
    // to exist under exactly this spelling before the tool can write there.
    tarvtest::MakeDirs("/tmp/k\"; touch /tmp");
    TARVSHAREENCINFO req = enctest::Request("docs", 2, kPass);
    std::strcpy(req.szKeyFilePath, path.c_str());
    ASSERT_EQ(ShareEncryptKeyWrap(&req), 0);
    ASSERT_EQ(tools_.wrap.Calls().size(), 1u);
    EXPECT_EQ(tools_.wrap.Calls()[0].argv, (std::vector<std::string>{enctest::kWrap, path}));
    EXPECT_EQ(enctest::KeyText(path), kPass);
    EXPECT_FALSE(Exists("/tmp/x"));
}

TEST_F(ShareEncryptKey, ReadKeyIsRewrappedAsVerifierAndItsBackupRenewed)
{
    // A key file in the pass-phrase form with an old backup of it: the rewrap to the
    // verifier form renews the backup, which then matches the key file.
    enctest::WriteKeyFile(kDocsKey, kPass, enctest::Hash("docs"));
    WriteFile(std::string(kKeyDir) + "/Docs@1600000000", ReadFile(kDocsKey), 0600);
    // Source 4 with no phrase in the request makes the wrap read the stored key first and then
    // write it back in its hashed form.
    TARVSHAREENCINFO req = enctest::Request("docs", 4);
    ASSERT_EQ(ShareEncryptKeyWrap(&req), 0);
    const std::string verifier = Crypt(kPass, "$1$tRvXm4Qz");
    EXPECT_EQ(enctest::KeyText(kDocsKey), verifier);
    EXPECT_FALSE(Exists(std::string(kKeyDir) + "/Docs@1600000000"));
    char backup[256] = "";
    ASSERT_EQ(ShareEncryptKeyFileFind(kKeyDir, "docs", backup, sizeof backup), 1);
    // The old backup was spelled with a capital letter and the new one takes the spelling of the
    // request, so this prefix, which is compared with case, tells the two apart.
    EXPECT_EQ(std::string(backup).rfind("docs@", 0), 0u) << backup;
    EXPECT_EQ(ReadFile(std::string(kKeyDir) + "/" + backup), ReadFile(kDocsKey));
    NoSecretLogged({kPass, verifier, enctest::Hash("docs")});
}

TEST_F(ShareEncryptKey, ExportIsWrappedWithTheSaltIntoAFreshFile)
{
    const char *exportFile = "/tmp/.exportkey.docs";
    WriteFile("/tmp/target", "keep");
    // The export name is taken by a symbolic link beforehand. Writing through it would overwrite
    // the target, so the link has to be replaced by a new regular file; lstat below looks at the
    // name itself and would show a link that stayed.
    ASSERT_EQ(symlink("/tmp/target", exportFile), 0);
    TARVSHAREENCINFO req = enctest::Request("docs", 5, kPass);
    ASSERT_EQ(TARVShareEncryptionAction(TARV_SHARE_ENC_ACTION_KEY_WRAP, &req), 0);
    EXPECT_EQ(ReadFile("/tmp/target"), "keep");
    struct stat st;
    ASSERT_EQ(lstat(exportFile, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // An export is wrapped with the salt and not with the hash of the share name. The import test
    // above opens its uploaded file with the same text, so a key exported from one share can be
    // read for another.
    EXPECT_EQ(tools_.wrap.Calls()[0].input, std::string(kPass) + "\n$1$tRvXm4Qz\n");
    EXPECT_EQ(enctest::KeyText(exportFile), kPass);
    // An export leaves the share's key file and its backups alone.
    EXPECT_FALSE(Exists(kDocsKey));
    char backup[256];
    EXPECT_EQ(ShareEncryptKeyFileFind(kKeyDir, "docs", backup, sizeof backup), 0);
}

TEST_F(ShareEncryptKey, ExportSendsHeadersAndTheFileThenRemovesIt)
{
    const char *exportFile = "/tmp/.exportkey.docs";
    const std::string key(100, 'k');
    const std::string headers = "Content-Type:application/octet-stream\n"
                                "Content-Disposition:inline; filename=\"docs.key\"\n\n";
    WriteFile(exportFile, key, 0600);
    TARVSHAREENCINFO req = enctest::Request("docs", 0);
    int rc = 0;
    // The lambda stores the return code by reference, because Stdout hands back the printed text.
    // The key file follows the blank line that ends the headers, unchanged and without being
    // unwrapped.
    EXPECT_EQ(Stdout([&] { rc = TARVShareEncryptionAction(TARV_SHARE_ENC_ACTION_KEY_EXPORT, &req); }),
              headers + key);
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(Exists(exportFile));

    // The prepare functions capture nothing, so they convert to plain function pointers and have
    // to spell out the export path. Each one starts with that name free, since the case before
    // must have removed it. For the FIFO, an ordinary blocking open would wait for a writer and
    // the test would hang.
    struct Case {
        const char *what;
        void (*prepare)();
    } cases[] = {
        {"missing", [] {}},
        {"link", [] {
             WriteFile("/tmp/target", "secret of someone");
             symlink("/tmp/target", "/tmp/.exportkey.docs");
         }},
        {"not root's", [] { WriteFile("/tmp/.exportkey.docs", "planted", 0644, 1000, 1000); }},
        {"fifo", [] { mkfifo("/tmp/.exportkey.docs", 0600); }},
        // A second name of a file of root's, made by root here: this kernel keeps other users
        // from linking files of root's they cannot write.
        {"hard link to a file of root's", [] {
             WriteFile("/tmp/.shadow", "root:$1$hash:19000::::::\n", 0600);
             link("/tmp/.shadow", "/tmp/.exportkey.docs");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        EXPECT_EQ(Stdout([&] { rc = TARVShareEncryptionAction(TARV_SHARE_ENC_ACTION_KEY_EXPORT, &req); }), "");
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NO_SUCH_FILE);
        struct stat st;
        EXPECT_NE(lstat(exportFile, &st), 0);
    }
    // Removing the export name must remove just that name: the file behind the symbolic link and
    // the one sharing its inode through the hard link keep their contents.
    EXPECT_EQ(ReadFile("/tmp/target"), "secret of someone");
    EXPECT_EQ(ReadFile("/tmp/.shadow"), "root:$1$hash:19000::::::\n");
}

TEST_F(ShareEncryptKey, RenameRewrapsAndMovesTheKeyFile)
{
    const std::string backup = std::string(kKeyDir) + "/docs@1700000000";
    enctest::WriteKeyFile(kDocsKey, kPass, enctest::Hash("docs"));
    WriteFile(backup, ReadFile(kDocsKey), 0600);
    TARVSHARE old{};
    old.szName = const_cast<char *>("docs");
    old.szPath = const_cast<char *>("/volume1/docs");
    old.status = 0x3;

    // A request with the name the share already has succeeds without running the rewrap tool,
    // since the wrapping hash would not change.
    TARVSHAREENCINFO same = enctest::Request("docs", 0);
    same.pShare = &old;
    EXPECT_EQ(TARVShareEncryptionAction(TARV_SHARE_ENC_ACTION_KEY_RENAME, &same), 0);
    EXPECT_TRUE(tools_.rewrap.Calls().empty());

    TARVSHAREENCINFO req = enctest::Request("papers", 0);
    req.pShare = &old;
    ASSERT_EQ(TARVShareEncryptionAction(TARV_SHARE_ENC_ACTION_KEY_RENAME, &req), 0);
    ASSERT_EQ(tools_.rewrap.Calls().size(), 1u);
    EXPECT_EQ(tools_.rewrap.Calls()[0].argv, (std::vector<std::string>{enctest::kRewrap, kDocsKey}));
    // The old hash goes on the first line and the new one on the second; the tool works on the key
    // file under its old name, and the move to the new name follows.
    EXPECT_EQ(tools_.rewrap.Calls()[0].input, enctest::Hash("docs") + "\n" + enctest::Hash("papers") + "\n");
    EXPECT_FALSE(Exists(kDocsKey));
    EXPECT_TRUE(Exists(backup));
    // The moved key opens with the new name.
    TARVSHAREENCINFO check = enctest::Request("papers", 2, kPass);
    EXPECT_EQ(KeyVerify(&check), 0);
    OnInputOnly(tools_.rewrap, {enctest::Hash("docs"), enctest::Hash("papers")});
    NoSecretLogged({enctest::Hash("docs"), enctest::Hash("papers"), kPass});
}

TEST_F(ShareEncryptKey, FailedRenameLeavesTheKeyOpeningWithTheOldName)
{
    enctest::WriteKeyFile(kDocsKey, kPass, enctest::Hash("docs"));
    // A folder with something in it at the new key's name.
    WriteFile(std::string(kKeyDir) + "/papers/x", "x");
    TARVSHARE old{};
    old.szName = const_cast<char *>("docs");
    old.szPath = const_cast<char *>("/volume1/docs");
    TARVSHAREENCINFO req = enctest::Request("papers", 0);
    req.pShare = &old;
    EXPECT_EQ(TARVShareEncryptionAction(TARV_SHARE_ENC_ACTION_KEY_RENAME, &req), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_RENAME);
    TARVSHAREENCINFO check = enctest::Request("docs", 2, kPass);
    EXPECT_EQ(KeyVerify(&check), 0);
}

// The rename and the two removals work on the old share's record, which the caller hands
// over: without it, or without a name, the request is bad and nothing is touched.
TEST_F(ShareEncryptKey, ActionsOnTheOldShareNeedItsRecordAndAName)
{
    enctest::WriteKeyFile(kDocsKey, kPass, enctest::Hash("docs"));
    const std::string key = ReadFile(kDocsKey);
    TARVSHARE old{};
    old.szName = const_cast<char *>("docs");
    old.szPath = const_cast<char *>("/volume1/docs");
    old.status = 0x2;
    for (int action : {TARV_SHARE_ENC_ACTION_KEY_RENAME, TARV_SHARE_ENC_ACTION_DECRYPT_CLEAN,
                       TARV_SHARE_ENC_ACTION_DELETE_CLEAN}) {
        for (bool withRecord : {false, true}) {
            SCOPED_TRACE(std::to_string(action) + (withRecord ? " without a name" : " without a record"));
            TARVSHAREENCINFO req = enctest::Request(withRecord ? "" : "docs", 0);
            // The two halves of the loop break one condition each: a good name without a record,
            // then a record with an empty name. Both must give the same error before the key file
            // or a tool is touched.
            req.pShare = withRecord ? &old : nullptr;
            TLIBCErrSetCode(0x1234);
            EXPECT_EQ(TARVShareEncryptionAction(action, &req), -1);
            EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
        }
    }
    EXPECT_EQ(ReadFile(kDocsKey), key);
    for (const auto *tool : {&tools_.wrap, &tools_.unwrap, &tools_.rewrap, &tools_.mount, &tools_.umount})
        EXPECT_TRUE(tool->Calls().empty()) << tool->path();
}

TEST_F(ShareEncryptKey, BackupFoundByNamePartIgnoringCase)
{
    const std::string dir = "/tmp/keys";
    // Only the second name matches "docs": the others lack the @ part, have a longer name before
    // it, have no name before it, or have nothing after it. With a single match, the order in
    // which the folder is read does not matter.
    for (const char *name : {"docs", "Docs@1700000000", "docsx@1", "@5", "docs@"})
        WriteFile(dir + "/" + name, "k");
    char buf[256] = "";
    EXPECT_EQ(ShareEncryptKeyFileFind(dir.c_str(), "docs", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "Docs@1700000000");
    EXPECT_EQ(ShareEncryptKeyFileFind(dir.c_str(), "DOCS", buf, sizeof buf), 1);
    EXPECT_EQ(ShareEncryptKeyFileFind(dir.c_str(), "papers", buf, sizeof buf), 0);
    // The found name has 15 characters and needs 16 bytes with its terminator, so eight are too
    // few. The result is 1 for a match, 0 for none and -1 for an error, and the three must not be
    // confused.
    char small[8];
    EXPECT_EQ(ShareEncryptKeyFileFind(dir.c_str(), "docs", small, sizeof small), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BUF_TOO_SMALL);
    EXPECT_EQ(ShareEncryptKeyFileFind("/tmp/none", "docs", buf, sizeof buf), -1);
    EXPECT_EQ(ShareEncryptKeyFileFind(dir.c_str(), nullptr, buf, sizeof buf), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

TEST_F(ShareEncryptKey, ActionsRefuseNamesThatLeaveTheirFolders)
{
    WriteFile("/tmp/outside", "keep");
    TARVSHARE share{};
    share.szName = const_cast<char *>("docs");
    share.szPath = const_cast<char *>("/volume1/docs");
    share.status = 0x2;
    for (const char *name : {"..", ".", "../../../tmp/outside", "a/b"}) {
        for (int action : {1, 2, 3, 4, 5, 7, 8, 9}) {
            SCOPED_TRACE(std::string(name) + " action " + std::to_string(action));
            TARVSHAREENCINFO req = enctest::Request(name, 2, kPass);
            req.pShare = &share;
            EXPECT_EQ(TARVShareEncryptionAction(action, &req), -1);
            EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
            // The key path in the request is still empty, which shows that the name was refused
            // before a path was built from it.
            EXPECT_STREQ(req.szKeyFilePath, "");
        }
    }
    EXPECT_EQ(ReadFile("/tmp/outside"), "keep");
    for (const auto *tool : {&tools_.wrap, &tools_.unwrap, &tools_.rewrap, &tools_.mount, &tools_.umount})
        EXPECT_TRUE(tool->Calls().empty()) << tool->path();

    TARVSHAREENCINFO req = enctest::Request("docs", 2);
    req.pShare = &share;
    TLIBCErrSetCode(0x1234);
    EXPECT_EQ(TARVShareEncryptionAction(TARV_SHARE_ENC_ACTION_PATH_GET, &req), 0);
    EXPECT_EQ(TLIBCErrGet(), 0);
    // The encryption folder lies beside the share folder, and its name is the share name between
    // two @ signs.
    EXPECT_STREQ(req.szEncPath, "/volume1/@docs@");
    for (int action : {0, 10, -1}) {
        EXPECT_EQ(TARVShareEncryptionAction(action, &req), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_SYSTEM);
    }
    EXPECT_EQ(TARVShareEncryptionAction(TARV_SHARE_ENC_ACTION_KEY_VERIFY, nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    TARVSHAREENCINFO bad = enctest::Request("docs", 6);
    EXPECT_EQ(TARVShareEncryptionAction(TARV_SHARE_ENC_ACTION_KEY_VERIFY, &bad), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
}

}  // namespace

// The directory sources of the name-service switch, over fixture files of the sandbox
// with the real line readers and writers.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "tarv/error.h"
#include "tarv/ldap.h"
#include "tarv_test.h"

namespace {

using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

// The three databases get the same sources, so comparing the whole file shows that a switch edits
// every one of them alike.
std::string Lines(const std::string &sources)
{
    return "passwd: " + sources + "\nshadow: " + sources + "\ngroup: " + sources + "\n";
}

// Each case writes the file anew, so none depends on the one before. ldap lands directly after
// files even when winbind is there already: "files winbind ldap" becomes "files ldap winbind".
// Turning either switch off drops both words, and turning winbind on a second time adds no
// duplicates.
TEST(LdapNss, SwitchesPutBothSourcesInTheirOrder)
{
    struct Case {
        const char *what;
        const char *before;
        int (*call)(int);
        int blOn;
        const char *after;
    } cases[] = {
        {"winbind on", "files", TARVWinNssSet, 1, "files winbind ldap"},
        {"winbind on again", "files winbind ldap", TARVWinNssSet, 1, "files winbind ldap"},
        {"winbind off", "files winbind ldap", TARVWinNssSet, 0, "files"},
        {"ldap on", "files winbind ldap", TARVLDAPNssSet, 1, "files ldap winbind"},
        {"ldap off", "compat ldap winbind", TARVLDAPNssSet, 0, "compat"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(TARV_NSSWITCH_CONF, Lines(c.before));
        ASSERT_EQ(c.call(c.blOn), 0);
        EXPECT_EQ(ReadFile(TARV_NSSWITCH_CONF), Lines(c.after));
    }
}

// gshadow ends in shadow and netgroup ends in group, so a search for the bare name would hit the
// wrong line first. The commented passwd line has to stay as it is too.
TEST(LdapNss, OnlyTheDatabasesOwnLineChanges)
{
    // Lines of other databases that hold the name, above the database's own line.
    const std::string before =
        "#passwd: files\ngshadow: files\nshadow: files\nnetgroup: nis\ngroup: files\npasswd: compat\n";
    // Mode 0640 and group 4 are set here so that the checks below can tell whether the rewritten
    // file kept them.
    WriteFile(TARV_NSSWITCH_CONF, before, 0640, 0, 4);
    ASSERT_EQ(TARVWinNssSet(1), 0);
    EXPECT_EQ(ReadFile(TARV_NSSWITCH_CONF), "#passwd: files\ngshadow: files\nshadow: files winbind ldap\n"
                                            "netgroup: nis\ngroup: files winbind ldap\npasswd: compat winbind ldap\n");
    struct stat st;
    ASSERT_EQ(stat(TARV_NSSWITCH_CONF, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_gid, 4u);

    // No line for a database: none is added.
    WriteFile(TARV_NSSWITCH_CONF, "passwd: files\ngroup: files\n");
    ASSERT_EQ(TARVWinNssSet(1), 0);
    EXPECT_EQ(ReadFile(TARV_NSSWITCH_CONF), "passwd: files winbind ldap\ngroup: files winbind ldap\n");
}

// An on/off value other than 0 or 1, here 2, succeeds and leaves the line alone. A source written
// right after the colon is still found, so "passwd:winbind" becomes "passwd:".
TEST(LdapNss, SourceWordEdits)
{
    struct Case {
        const char *line;
        const char *service;
        int blOn;
        int result;
        const char *after;
    } cases[] = {
        {"passwd: files ldapx", "ldap", 1, 0, "passwd: files ldapx"},  // a substring counts as present
        {"passwd: winbind files", "winbind", 0, 0, "passwd: files"},  // the bare word when no blank precedes
        {"passwd:winbind", "winbind", 0, 0, "passwd:"},
        {"passwd: files", "winbind", 2, 0, "passwd: files"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        WriteFile(TARV_NSSWITCH_CONF, std::string(c.line) + "\n");
        EXPECT_EQ(TARVLDAPNsswitchSourceSet("passwd", c.service, c.blOn), c.result);
        EXPECT_EQ(ReadFile(TARV_NSSWITCH_CONF), std::string(c.after) + "\n");
    }
    EXPECT_EQ(TARVLDAPNsswitchSourceSet(nullptr, "ldap", 1), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TARVLDAPNsswitchSourceSet("passwd", nullptr, 1), -1);
}

TEST(LdapNss, MissingFileComesFromTheFactoryCopy)
{
    tarvtest::RemoveAll(TARV_NSSWITCH_CONF);
    WriteFile(TARV_NSSWITCH_DEFAULTS_CONF, "passwd: files\n");
    // The edit lands in the new file; the factory copy keeps its text and can serve again.
    ASSERT_EQ(TARVLDAPNsswitchSourceSet("passwd", "winbind", 1), 0);
    EXPECT_EQ(ReadFile(TARV_NSSWITCH_CONF), "passwd: files winbind\n");
    EXPECT_EQ(ReadFile(TARV_NSSWITCH_DEFAULTS_CONF), "passwd: files\n");

    tarvtest::RemoveAll(TARV_NSSWITCH_CONF);
    tarvtest::RemoveAll(TARV_NSSWITCH_DEFAULTS_CONF);
    // With neither file there is nothing to edit: the call fails and must not leave an empty file
    // behind.
    EXPECT_EQ(TARVWinNssSet(1), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NO_SUCH_FILE);
    EXPECT_FALSE(Exists(TARV_NSSWITCH_CONF));
}

}  // namespace

/*
 * Runs the plugin calls against real shell scripts put in two libexec trees, which takes root.
 * Init collects the scripts of one event by asking them for their version with --sdk-mod-ver,
 * SetArg adds environment variables, Action runs the admitted scripts with --pre or --post, and
 * Exit empties the record. The scripts report through files in /tmp, while refusals and failures
 * are looked up in the syslog. Tests reuse names such as share_set and /tmp/ran, so a test relies
 * on these being clean when it starts.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "as_user.h"
#include "tarv/error.h"
#include "tarv/plugin.h"
#include "tarv_test.h"

namespace {

const std::string kLibexec = "/usr/libexec/";
const std::string kLocalLibexec = "/usr/local/libexec/";

// A hook script: answers the version handshake with `version` (printed as it stands),
// and on an action appends its name and argument to "/tmp/ran" before running `body`.
void WriteHook(const std::string &path, const std::string &version, const std::string &body = "",
               mode_t mode = 0755)
{
    // The version goes inside single quotes in the script, so a quote in it has to close the
    // string, add an escaped quote and open it again: a'b becomes a'\''b.
    std::string quoted;
    for (char c : version)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    tarvtest::WriteFile(path,
                        "#!/bin/sh\n"
                        "if [ \"$1\" = --sdk-mod-ver ]; then printf '%s' '" + quoted + "'; exit 0; fi\n"
                        "echo \"$(basename \"$0\") $1\" >> /tmp/ran\n" + body + "\n",
                        mode);
}

// The admitted paths in the order Init stored them. A record without a list, as after Exit or a
// failed Init, gives an empty result.
std::vector<std::string> Scripts(TARVPLUGIN &p)
{
    std::vector<std::string> out;
    for (int i = 0; p.pScripts != nullptr && i < p.pScripts->nItem; ++i)
        out.emplace_back(TLIBCSzListGet(p.pScripts, i));
    return out;
}

// Splits at each separator and keeps empty pieces in the middle, but a separator at the end adds
// none: "a\n\nb\n" gives "a", "", "b".
std::vector<std::string> Lines(const std::string &text, char sep = '\n')
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // Text that does not end in a separator still yields its last piece.
    if (!cur.empty())
        out.push_back(cur);
    return out;
}

// The steady clock is not moved by changes to the system time, so the time limits below hold.
double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

TEST(Plugin, AdmitsTheScriptsThatAnswerTheModulesInterfaceVersion)
{
    const std::string dir = kLibexec + "share_set/";
    struct Case {
        const char *name;
        const char *answer;
        bool share;  // admitted for "share" (2.0)
        bool user;   // admitted for "user" (1.0)
    };
    // The version has to match exactly: 2.1 is refused for "share" although 2.0 is admitted.
    // Blanks around the number are ignored, and of several lines the first one counts, so
    // "1.0\n2.0\n" passes as 1.0.
    const Case cases[] = {
        {"v20", "2.0", true, false},
        {"v21", "2.1", false, false},
        {"v10", "1.0", false, true},
        {"padded", " 2.0\n", true, false},
        {"silent", "", false, false},
        {"v30", "3.0", false, false},
        {"word", "two", false, false},
        {"lines", "1.0\n2.0\n", false, true},
    };
    for (const auto &c : cases)
        WriteHook(dir + c.name, c.answer);
    // Not scripts that can be run: a file without execute permission, a directory, a
    // broken link. A link to a script counts as the script.
    WriteHook(dir + "noexec", "2.0", "", 0644);
    tarvtest::MakeDirs(dir + "subdir");
    ASSERT_EQ(symlink("/nowhere", (dir + "broken").c_str()), 0);
    // The target is relative, so it leads to the "v20" beside it.
    ASSERT_EQ(symlink("v20", (dir + "link").c_str()), 0);
    // The local directory comes second.
    WriteHook(kLocalLibexec + "share_set/local", "2.0");
    WriteHook(kLocalLibexec + "share_set/local1", "1.0");

    for (const char *module : {"share", "user"}) {
        SCOPED_TRACE(module);
        const bool share = std::string(module) == "share";
        // A set, because the order of the scripts within one folder is not part of the check; only
        // the local script has a fixed place, at the end.
        std::set<std::string> expected;
        for (const auto &c : cases)
            if (share ? c.share : c.user)
                expected.insert(dir + c.name);
        // The link is listed under its own path as well as "v20", so one script reached by two
        // names is admitted twice.
        if (share)
            expected.insert(dir + "link");

        TARVPLUGIN p{};
        ASSERT_EQ(TARVPluginInit(module, "share_set", &p), 0);
        EXPECT_EQ(p.blInit, 1);
        std::vector<std::string> got = Scripts(p);
        // One more for the local script: "share" gets v20, padded and link plus local, 4 in all;
        // "user" gets v10 and lines plus local1, 3 in all.
        ASSERT_EQ(got.size(), expected.size() + 1);
        EXPECT_EQ(got.back(), kLocalLibexec + "share_set/" + (share ? "local" : "local1"));
        got.pop_back();
        EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), expected);
        EXPECT_EQ(TARVPluginExit(&p), 0);
    }
    // The handshake ran no script's action.
    EXPECT_FALSE(tarvtest::Exists("/tmp/ran"));
}

// Root runs the hooks: a script or an event folder that another user owns or may write
// is refused before it is ever run, even for the handshake.
TEST(Plugin, OnlyWhatOnlyRootCanChangeIsRun)
{
    // Each script notes its handshake in "/tmp/handshake".
    const std::string body = "#!/bin/sh\necho \"$0\" >> /tmp/handshake\necho 2.0\n";
    // Writes the script as the other user, so that user owns it. The temporary stream is closed at
    // the end of its statement, so the content is complete before chmod.
    const auto plant = [&body](const std::string &path) {
        return tarvtest::AsUser(tarvtest::kOtherUid, [&] {
            std::ofstream(path) << body;
            return chmod(path.c_str(), 0755) == 0;
        });
    };
    const std::string dir = kLibexec + "share_create/", local = kLocalLibexec + "share_create/";
    struct Script {
        const char *name;
        mode_t mode;
        uid_t uid;
        bool run;
    };
    // Ownership and write bits decide: 0500 passes since root owns it and nobody else may write,
    // while 0775 and 0757 fail for their group and other write bits even though root owns the
    // file.
    const Script scripts[] = {
        {"good", 0755, 0, true},
        {"readonly", 0500, 0, true},
        {"foreign", 0755, tarvtest::kOtherUid, false},
        {"group-writable", 0775, 0, false},
        {"world-writable", 0757, 0, false},
    };
    for (const Script &c : scripts)
        tarvtest::WriteFile(dir + c.name, body, c.mode, c.uid);
    // A link counts as the script it leads to: here one that a user put in "/tmp".
    ASSERT_TRUE(plant("/tmp/planted"));
    ASSERT_EQ(symlink("/tmp/planted", (dir + "link-to-planted").c_str()), 0);
    // A local event folder that others may write: what a user put there is refused, and so
    // is root's own script in it, since it can be replaced.
    tarvtest::MakeDirs(local, 0777);
    ASSERT_TRUE(plant(local + "user-made"));
    tarvtest::WriteFile(local + "root-made", body, 0755);
    // An event folder of another user's, with root's script in it.
    const std::string userDir = kLibexec + "group_create/";
    tarvtest::WriteFile(userDir + "root-made", body, 0755);
    // Only the folder changes hands; the script in it still belongs to root, so a refusal can come
    // from the folder alone.
    ASSERT_EQ(chown(userDir.c_str(), tarvtest::kOtherUid, tarvtest::kUsersGid), 0);

    tarvtest::SyslogClear();
    TARVPLUGIN p{};
    ASSERT_EQ(TARVPluginInit("share", "share_create", &p), 0);
    const std::vector<std::string> admitted = Scripts(p);
    EXPECT_EQ(std::set<std::string>(admitted.begin(), admitted.end()),
              (std::set<std::string>{dir + "good", dir + "readonly"}));
    TARVPLUGIN g{};
    // A refused folder is no error for Init: it returns 0 with nothing to run.
    ASSERT_EQ(TARVPluginInit("group", "group_create", &g), 0);
    EXPECT_TRUE(Scripts(g).empty());

    // Compared as a sorted list and not as a set, so a script asked for its version twice would
    // show up as a duplicate.
    std::vector<std::string> ran = Lines(tarvtest::ReadFile("/tmp/handshake"));
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ(ran, (std::vector<std::string>{dir + "good", dir + "readonly"}));
    for (const std::string &refused : {dir + "foreign", dir + "group-writable", dir + "world-writable",
                                       dir + "link-to-planted"})
        EXPECT_TRUE(tarvtest::SyslogContains("Plugin script " + refused + " refused")) << refused;
    EXPECT_TRUE(tarvtest::SyslogContains("Plugin folder " + kLocalLibexec + "share_create refused"));
    EXPECT_TRUE(tarvtest::SyslogContains("Plugin folder " + kLibexec + "group_create refused"));
    TARVPluginExit(&p);
    TARVPluginExit(&g);
}

TEST(Plugin, RunsEachScriptWithOnlyPathAndTheSetArguments)
{
    const std::string dir = kLibexec + "user_set/";
    // The script dumps /proc/$$/environ, the environment it was started with, so variables the
    // shell sets for itself do not appear. It does not write to "/tmp/ran", which leaves that file
    // to "second".
    tarvtest::WriteFile(dir + "dump",
                        "#!/bin/sh\n"
                        "if [ \"$1\" = --sdk-mod-ver ]; then echo 1.0; exit 0; fi\n"
                        "cat /proc/$$/environ > /tmp/env.$1\n"
                        "exit 3\n",
                        0755);
    WriteHook(dir + "second", "1.0");
    // Put in the caller's environment to show that it does not reach the scripts: the exact
    // comparison below has no room for it.
    ASSERT_EQ(setenv("CALLER_SECRET", "do not pass", 1), 0);

    TARVPLUGIN p{};
    ASSERT_EQ(TARVPluginInit("user", "user_set", &p), 0);
    ASSERT_EQ(Scripts(p).size(), 2u);
    EXPECT_EQ(TARVPluginSetArg(&p, "USER_NAME", "anna maria"), 0);
    EXPECT_EQ(TARVPluginSetArg(&p, "USER_NAME", "anna-maria o'neill $(id)"), 0);  // the last value holds
    EXPECT_EQ(TARVPluginSetArgInt(&p, "RESULT", -5), 0);
    EXPECT_EQ(TARVPluginSetArg(&p, "EMPTY", ""), 0);

    // A script's own exit status is not a failure of the action.
    EXPECT_EQ(TARVPluginAction(TARV_PLUGIN_ACTION_PRE, &p), 0);
    // The arguments stay in the record after an action, so --post gets the same variables as
    // --pre.
    EXPECT_EQ(TARVPluginAction(TARV_PLUGIN_ACTION_POST, &p), 0);
    for (const char *arg : {"--pre", "--post"}) {
        // Entries in environ end in a null byte, not a newline. They are sorted next because their
        // order is not part of the check.
        std::vector<std::string> env = Lines(tarvtest::ReadFile(std::string("/tmp/env.") + arg), '\0');
        std::sort(env.begin(), env.end());
        EXPECT_EQ(env, (std::vector<std::string>{
                           "EMPTY=",
                           "PATH=/sbin:/bin:/usr/sbin:/usr/bin:/usr/tarv/sbin:/usr/tarv/bin:/usr/local/sbin:/usr/local/bin",
                           "RESULT=-5",
                           "USER_NAME=anna-maria o'neill $(id)",
                       }))
            << arg;
    }
    std::vector<std::string> ran = Lines(tarvtest::ReadFile("/tmp/ran"));
    // "second" ran for both actions, although "dump" exits with 3 each time.
    EXPECT_EQ(ran, (std::vector<std::string>{"second --pre", "second --post"}));
    EXPECT_EQ(TARVPluginExit(&p), 0);
    unsetenv("CALLER_SECRET");
}

TEST(Plugin, ScriptThatOverrunsIsKilledAndTheOthersStillRun)
{
    const std::string dir = kLibexec + "service_set/";
    // The slow script lies in the first tree and "after" in the local one, so the slow one runs
    // first and its time limit is what lets "after" run at all.
    WriteHook(dir + "slow", "1.0", "sleep 10\necho woke >> /tmp/ran");
    WriteHook(kLocalLibexec + "service_set/after", "1.0");
    TARVPLUGIN p{};
    ASSERT_EQ(TARVPluginInit("service", "service_set", &p), 0);
    ASSERT_EQ(Scripts(p).size(), 2u);

    tarvtest::SyslogClear();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(TARVPluginAction(TARV_PLUGIN_ACTION_PRE, &p), 0);
    double took = Seconds(start);
    // The script gets about two seconds: the lower bound shows that it was not cut off at once,
    // the upper one that its 10-second sleep was not waited out.
    EXPECT_GE(took, 1.9);
    EXPECT_LT(took, 6.0);
    EXPECT_EQ(Lines(tarvtest::ReadFile("/tmp/ran")), (std::vector<std::string>{"slow --pre", "after --pre"}));
    // The word "service" is fixed text and not the module's name, as the same message is expected
    // for "share" further down. The number after the path depends on the failure: 4 here, 5 for a
    // script that is gone.
    EXPECT_TRUE(tarvtest::SyslogContains("Fail to execute service plugin script (" + dir + "slow 4) [0x2E00"));
    TARVPluginExit(&p);
}

TEST(Plugin, HandshakeThatHangsIsBoundedAndNotAdmitted)
{
    const std::string dir = kLibexec + "net_set/";
    tarvtest::WriteFile(dir + "hang", "#!/bin/sh\nsleep 30\necho 1.0\n", 0755);
    // Gives the right answer but does not exit, so a matching version alone is not enough to be
    // admitted. With exec the sleep takes the place of the shell and stays the same process.
    tarvtest::WriteFile(dir + "half", "#!/bin/sh\necho 1.0\nexec sleep 30\n", 0755);
    WriteHook(dir + "good", "1.0");

    TARVPLUGIN p{};
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(TARVPluginInit("net", "net_set", &p), 0);
    // The limit covers both hanging scripts together; waiting for either one to finish would take
    // 30 seconds.
    EXPECT_LT(Seconds(start), 8.0);
    EXPECT_EQ(Scripts(p), std::vector<std::string>{dir + "good"});
    TARVPluginExit(&p);
}

TEST(Plugin, ScriptNamesAreNeverParsedByAShell)
{
    // A shell would make the directories (in "/tmp" for the handshake, in "/" for the
    // action, where scripts run).
    ASSERT_EQ(chdir("/tmp"), 0);
    const std::string base = "my hook $(mkdir injected);mkdir injected2 `mkdir injected3`";
    // The name has blanks, a semicolon, $() and backticks, but no slash, so it is still a single
    // file name. The hook quotes "$0", which is why the whole name arrives in "/tmp/ran" as one
    // line.
    WriteHook(kLibexec + "group_set/" + base, "1.0");
    TARVPLUGIN p{};
    ASSERT_EQ(TARVPluginInit("group", "group_set", &p), 0);
    EXPECT_EQ(Scripts(p), std::vector<std::string>{kLibexec + "group_set/" + base});
    EXPECT_EQ(TARVPluginAction(TARV_PLUGIN_ACTION_POST, &p), 0);
    EXPECT_EQ(Lines(tarvtest::ReadFile("/tmp/ran")), std::vector<std::string>{base + " --post"});
    for (const char *dir : {"/tmp", "/"})
        for (const char *made : {"injected", "injected2", "injected3"})
            EXPECT_FALSE(tarvtest::Exists(std::string(dir) + "/" + made)) << dir << " " << made;
    TARVPluginExit(&p);
}

TEST(Plugin, NothingToRunIsSuccess)
{
    // No event directories at all.
    TARVPLUGIN p{};
    ASSERT_EQ(TARVPluginInit("task_scheduler", "task_set", &p), 0);
    EXPECT_EQ(p.blInit, 1);
    EXPECT_TRUE(Scripts(p).empty());
    EXPECT_EQ(TARVPluginAction(TARV_PLUGIN_ACTION_PRE, &p), 0);

    // A record never initialised runs nothing.
    TARVPLUGIN none{};
    // A zeroed record is valid input and counts as nothing to do; a null record, in contrast,
    // makes Action return -1.
    EXPECT_EQ(TARVPluginAction(TARV_PLUGIN_ACTION_POST, &none), 0);

    // The event path is a file, not a directory.
    tarvtest::WriteFile(kLibexec + "dirsvs_join", "");
    TARVPLUGIN q{};
    ASSERT_EQ(TARVPluginInit("dirsvs", "dirsvs_join", &q), 0);
    EXPECT_TRUE(Scripts(q).empty());

    EXPECT_EQ(TARVPluginExit(&p), 0);
    // A second Exit on the same record succeeds too, since the first one leaves it empty with both
    // pointers null.
    EXPECT_EQ(TARVPluginExit(&p), 0);
    EXPECT_EQ(p.blInit, 0);
    EXPECT_EQ(p.pScripts, nullptr);
    EXPECT_EQ(p.pArgs, nullptr);
    EXPECT_EQ(TARVPluginExit(&q), 0);
}

TEST(Plugin, FailuresAreLoggedAndLeaveTheCallersErrorCode)
{
    WriteHook(kLibexec + "share_set/hook", "2.0");
    TARVPLUGIN p{};
    // A recognisable code of the caller's. The plugin calls log their own code, such as 0x0D00,
    // but must leave this one in place.
    TLIBCErrSet(0x2000, "caller.cpp", 42);

    // Unknown module: the record is left empty.
    p.blInit = 7;
    EXPECT_EQ(TARVPluginInit("nosuch", "share_set", &p), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Plugin init Failed (module nosuch envent share_set) [0x0D00 plugin_init.cpp:"));
    EXPECT_EQ(p.blInit, 0);
    EXPECT_EQ(p.pScripts, nullptr);
    EXPECT_EQ(p.pArgs, nullptr);
    EXPECT_EQ(TLIBCErrGet(), 0x2000);
    // Only the code is kept: the file name now points to the plugin source, no longer to
    // "caller.cpp".
    EXPECT_STREQ(TLIBCErrGetFile(), "plugin_init.cpp");
    EXPECT_EQ(TARVPluginExit(&p), 0);

    // Sets code, file and line afresh, as the failed Init has changed the file name.
    TLIBCErrSet(0x2000, "caller.cpp", 42);
    struct Case {
        const char *what;
        int result;
    };
    TARVPLUGIN empty{};
    // The calls run while the table is built, in the order written, as a braced list guarantees;
    // the loop after it only compares the results. The two calls without a hash use a zeroed
    // record, whose pArgs is null.
    const Case cases[] = {
        {"init without module", TARVPluginInit(nullptr, "share_set", &p)},
        {"init without event", TARVPluginInit("share", nullptr, &p)},
        {"init without record", TARVPluginInit("share", "share_set", nullptr)},
        {"set on no record", TARVPluginSetArg(nullptr, "A", "1")},
        {"set without hash", TARVPluginSetArg(&empty, "A", "1")},
        {"set int without hash", TARVPluginSetArgInt(&empty, "A", 1)},
        {"action without record", TARVPluginAction(TARV_PLUGIN_ACTION_PRE, nullptr)},
        {"action of a bad kind", TARVPluginAction(3, &empty)},
        {"exit without record", TARVPluginExit(nullptr)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.result, -1) << c.what;
    EXPECT_TRUE(tarvtest::SyslogContains("Plugin init Failed (module (null) envent share_set) [0x0D00"));
    EXPECT_TRUE(tarvtest::SyslogContains("Plugin action Failed [0x0D00 plugin_action.cpp:"));

    ASSERT_EQ(TARVPluginInit("share", "share_set", &p), 0);
    // An empty name is refused, and so is a null name or value. An empty value is fine, as EMPTY
    // shows in the environment test.
    EXPECT_EQ(TARVPluginSetArg(&p, "", "1"), -1);
    EXPECT_EQ(TARVPluginSetArg(&p, nullptr, "1"), -1);
    EXPECT_EQ(TARVPluginSetArg(&p, "A", nullptr), -1);
    EXPECT_EQ(TLIBCErrGet(), 0x2000);

    // A variable the child cannot set fails the whole action; no script runs.
    ASSERT_EQ(TARVPluginSetArg(&p, "BAD=NAME", "1"), 0);
    tarvtest::SyslogClear();
    // SetArg took the name, so the fault only shows when the action sets up the environment: a
    // name with "=" in it cannot be set. Unlike trouble with a single script, which still returns
    // 0, this returns -1.
    EXPECT_EQ(TARVPluginAction(TARV_PLUGIN_ACTION_PRE, &p), -1);
    EXPECT_TRUE(tarvtest::SyslogContains("Plugin action Failed [0x8000 plugin_action.cpp:"));
    EXPECT_FALSE(tarvtest::Exists("/tmp/ran"));
    EXPECT_EQ(TLIBCErrGet(), 0x2000);
    TARVPluginExit(&p);

    // A script gone since it was admitted is logged and passed over.
    ASSERT_EQ(TARVPluginInit("share", "share_set", &p), 0);
    // Removed after Init has listed it, so the record still holds a path that no longer exists.
    ASSERT_EQ(unlink((kLibexec + "share_set/hook").c_str()), 0);
    tarvtest::SyslogClear();
    EXPECT_EQ(TARVPluginAction(TARV_PLUGIN_ACTION_POST, &p), 0);
    EXPECT_TRUE(tarvtest::SyslogContains("Fail to execute service plugin script (" + kLibexec +
                                         "share_set/hook 5) [0x0700"));
    EXPECT_EQ(TLIBCErrGet(), 0x2000);
    TARVPluginExit(&p);
}

TEST(Plugin, WorksForACallerThatIgnoresSigchld)
{
    WriteHook(kLibexec + "share_set/hook", "2.0");
    struct sigaction ign {}, old {};
    // With SIGCHLD ignored the kernel reaps children by itself and a wait for them fails with
    // ECHILD, so a plain wait would lose the handshake's and the action's exit status.
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    ASSERT_EQ(sigaction(SIGCHLD, &ign, &old), 0);

    TARVPLUGIN p{};
    ASSERT_EQ(TARVPluginInit("share", "share_set", &p), 0);
    // Expects "hook" alone, so scripts left in share_set by another test would break this.
    EXPECT_EQ(Scripts(p).size(), 1u);
    EXPECT_EQ(TARVPluginAction(TARV_PLUGIN_ACTION_PRE, &p), 0);
    EXPECT_EQ(Lines(tarvtest::ReadFile("/tmp/ran")), std::vector<std::string>{"hook --pre"});
    struct sigaction now {};
    // A null new action only reads the current setting, which has to be the caller's SIG_IGN again
    // after the plugin calls.
    sigaction(SIGCHLD, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    TARVPluginExit(&p);
    // Puts the old handler back, as the setting belongs to the whole process and would reach later
    // tests.
    sigaction(SIGCHLD, &old, nullptr);
}

}  // namespace

// The main of every test program. The tests write the appliance's fixed paths
// ("/etc/passwd", "/etc/tarvinfo.conf", "/usr/tarv/" ...), so they run only inside the
// appliance sandbox (tests/sandbox/tarv_sandbox.cpp). CTest starts each test there; a test
// program started any other way (by hand, from a debugger's shell) runs itself there the
// same way: each selected test in a sandbox of its own, with the same binds, working
// directory and arguments as CTest gives it, so that its result is CTest's. Where no
// sandbox can be made, it refuses before it touches anything.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../sandbox/sandbox_marker.h"

namespace {

std::string g_program = "test";

bool InsideSandbox()
{
    struct stat st;
    return lstat(TARV_SANDBOX_MARKER, &st) == 0;
}

// Google Test shows its help, and runs nothing, for "--help" and for flags it does not know.
bool AsksForHelp(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help")
            return true;
        const size_t dashes = a.rfind("--", 0) == 0 ? 2 : (a[0] == '-' || a[0] == '/') ? 1 : 0;
        if (dashes == 0)
            continue;
        a = a.substr(dashes);
        if ((a.rfind("gtest_", 0) == 0 || a.rfind("gtest-", 0) == 0) && a.rfind("gtest_internal_", 0) != 0)
            return true;
    }
    return false;
}

// One line, and nothing run or written.
int Refuse(const std::string &why)
{
    fprintf(stderr, "%s: %s; no test was run.\n", g_program.c_str(), why.c_str());
    return 126;
}

// The reason no sandbox can be made here, or empty.
std::string WhyNoSandbox()
{
    if (geteuid() != 0)
        return "started outside the appliance sandbox, the tests would write this machine's own "
               "system files, and the sandbox needs root (it runs each test in private mount, IPC "
               "and UTS namespaces): run it as root, or through ctest";
    if (access(TARV_SANDBOX_BIN, X_OK) != 0)
        return std::string("the appliance sandbox ") + TARV_SANDBOX_BIN + " is missing (ninja tarv-sandbox builds it)";
    // The namespaces every sandbox asks for, tried in a child that ends at once.
    pid_t probe = fork();
    if (probe < 0)
        return std::string("cannot start a process: ") + strerror(errno);
    if (probe == 0)
        _exit(unshare(CLONE_NEWNS | CLONE_NEWIPC | CLONE_NEWUTS) == 0 ? 0 : errno);
    int status = 0;
    while (waitpid(probe, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::string("cannot create the sandbox's namespaces (unshare: ") +
               (WIFEXITED(status) ? strerror(WEXITSTATUS(status)) : "killed") + ")";
    return {};
}

// The full names of the tests the command line selects (filter, shard, disabled tests),
// as Google Test's own listing would give them; it runs none of them.
std::vector<std::string> SelectedTests()
{
    const std::string output = GTEST_FLAG_GET(output);
    GTEST_FLAG_SET(output, "");
    GTEST_FLAG_SET(list_tests, true);
    fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0)
        dup2(null, STDOUT_FILENO);
    (void)RUN_ALL_TESTS();
    fflush(stdout);
    if (saved >= 0 && null >= 0)
        dup2(saved, STDOUT_FILENO);
    if (saved >= 0)
        close(saved);
    if (null >= 0)
        close(null);
    GTEST_FLAG_SET(list_tests, false);
    GTEST_FLAG_SET(output, output);

    std::vector<std::string> names;
    const testing::UnitTest &unit = *testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite &suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo &info = *suite.GetTestInfo(t);
            if (info.should_run())
                names.push_back(std::string(suite.name()) + "." + info.name());
        }
    }
    return names;
}

std::string OwnPath()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return {};
    return std::string(buf, static_cast<size_t>(n));
}

// Runs one test as CTest does: the sandbox with the build's binds, from the tests' build
// folder, "--gtest_filter=NAME --gtest_also_run_disabled_tests". The sandbox gives the
// namespaces the suite's name asks for. Its exit status, 128 + signal when it was killed.
int RunInSandbox(const std::string &self, const std::vector<std::string> &extra, const std::string &test)
{
    std::vector<std::string> args = {TARV_SANDBOX_BIN, "--bind", TARV_SOURCE_DIR, "--bind", TARV_BINARY_DIR, "--", self};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("--gtest_filter=" + test);
    args.push_back("--gtest_also_run_disabled_tests");
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid < 0)
        return 125;
    if (pid == 0) {
        // The sandbox ends, and cleans up, when this program is ended.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (chdir(TARV_TEST_WORKDIR) != 0)
            perror(TARV_TEST_WORKDIR);
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        perror(argv[0]);
        _exit(125);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int RunEachInItsSandbox(const std::vector<std::string> &original)
{
    const std::string why = WhyNoSandbox();
    if (!why.empty())
        return Refuse(why);
    const std::string self = OwnPath();
    if (self.empty())
        return Refuse("cannot find this program's own path (/proc/self/exe)");

    const std::vector<std::string> tests = SelectedTests();
    // The command line goes on to every test, except what the sandbox could not give
    // back: a report file would be written inside it and lost with it.
    std::vector<std::string> extra;
    for (const auto &a : original) {
        if (a.rfind("--gtest_output", 0) == 0) {
            fprintf(stderr, "%s: %s is left out: each test writes only inside its own sandbox\n", g_program.c_str(),
                    a.c_str());
            continue;
        }
        extra.push_back(a);
    }
    // The selection was made here; inside, each run holds its one test whole.
    for (const char *name : {"GTEST_OUTPUT", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"})
        unsetenv(name);

    printf("[==========] %s: started outside the appliance sandbox, it runs each of its %zu selected "
           "test%s in a sandbox of its own, as ctest does.\n",
           g_program.c_str(), tests.size(), tests.size() == 1 ? "" : "s");
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> failed;
    size_t ran = 0;
    for (const auto &test : tests) {
        const int rc = RunInSandbox(self, extra, test);
        ++ran;
        if (rc == 125 || rc == 126) {
            fprintf(stderr, "%s: the sandbox could not run %s (status %d); no further test was run.\n",
                    g_program.c_str(), test.c_str(), rc);
            return rc;
        }
        if (rc != 0) {
            failed.push_back(test + (rc > 128 ? " (killed by signal " + std::to_string(rc - 128) + ")" : ""));
            if (GTEST_FLAG_GET(fail_fast))
                break;
        }
    }
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    printf("[==========] %zu test%s ran, each in a sandbox of its own. (%lld ms total)\n", ran, ran == 1 ? "" : "s",
           ms);
    printf("[  PASSED  ] %zu test%s.\n", ran - failed.size(), ran - failed.size() == 1 ? "" : "s");
    if (!failed.empty()) {
        printf("[  FAILED  ] %zu test%s, listed below:\n", failed.size(), failed.size() == 1 ? "" : "s");
        for (const auto &f : failed)
            printf("[  FAILED  ] %s\n", f.c_str());
        if (ran < tests.size())
            printf("[==========] %zu test%s not run after the first failure.\n", tests.size() - ran,
                   tests.size() - ran == 1 ? "" : "s");
    }
    fflush(stdout);
    return failed.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc > 0 && argv[0] != nullptr) {
        const char *slash = strrchr(argv[0], '/');
        g_program = slash != nullptr ? slash + 1 : argv[0];
    }
    const std::vector<std::string> original(argv + (argc > 0 ? 1 : 0), argv + argc);
    testing::InitGoogleTest(&argc, argv);
    // A listing or the help runs no test, so it needs no sandbox (CTest lists the tests
    // through one all the same).
    if (InsideSandbox() || GTEST_FLAG_GET(list_tests) || AsksForHelp(argc, argv))
        return RUN_ALL_TESTS();
    return RunEachInItsSandbox(original);
}

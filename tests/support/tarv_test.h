// Test support: files, stand-in programs, syslog lines and loop devices inside the
// appliance sandbox (see tests/sandbox/tarv_sandbox.cpp). Every path here is a real
// absolute path of the sandboxed appliance.
#ifndef TARV_TESTS_SUPPORT_H
#define TARV_TESTS_SUPPORT_H

#include <dirent.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvtest {

// Files.
void MakeDirs(const std::string &path, mode_t mode = 0755);
void WriteFile(const std::string &path, const std::string &content, mode_t mode = 0644, uid_t uid = 0,
               gid_t gid = 0);
std::string ReadFile(const std::string &path);
bool Exists(const std::string &path);
// Expects actual to equal the golden file at path. With TARV_WRITE_GOLDEN=1 it prints
// actual framed as "@@golden NAME SIZE" instead, to make the golden files afresh.
void ExpectGolden(const std::string &path, const std::string &name, const std::string &actual);
void RemoveAll(const std::string &path);

// The sandbox shows the project's source and build trees at their own paths, also inside
// the fresh file systems it lays ("/tmp"), where it makes the folders on the way to them:
// a checkout in "/tmp/ci/repo" puts "ci" into every test's empty "/tmp". True when name in
// dir is such a folder (a directory that is one of trees or holds one of them), so that a
// test listing a directory leaves out what only the checkout's path put there.
bool IsFolderOnPathTo(const std::string &dir, const std::string &name, const std::vector<std::string> &trees);
#if defined(TARV_SOURCE_DIR) && defined(TARV_BINARY_DIR)
// The same for the trees this test program's sandbox binds.
inline bool IsBoundTreeFolder(const std::string &dir, const std::string &name)
{
    return IsFolderOnPathTo(dir, name, {TARV_SOURCE_DIR, TARV_BINARY_DIR});
}
// The names in dir that begin with prefix, those folders left out.
inline std::vector<std::string> NamesWithPrefix(const std::string &dir, const std::string &prefix)
{
    std::vector<std::string> out;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return out;
    while (const dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.rfind(prefix, 0) == 0 && !IsBoundTreeFolder(dir, name))
            out.push_back(name);
    }
    closedir(d);
    return out;
}
#endif

// A program started by a test, waited for, with what it printed.
struct RunResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};
struct RunOptions {
    std::optional<std::string> argv0;  // argv[0] other than the program's path
    std::string cwd;                   // empty: the test's own
    std::string input;                 // fed on standard input
    std::vector<std::string> env;      // extra "KEY=VALUE" entries
};
RunResult Run(const std::vector<std::string> &argv, const RunOptions &opts = {});
// The "LD_PRELOAD=..." entry of RunOptions::env that loads library into the program. The
// loader splits the variable at blanks and colons and knows no quoting, so the library is
// copied under "/tmp" first: the build tree's path may hold either.
std::string PreloadEntry(const std::string &library);

// A stand-in for a program the platform would provide: installed at its absolute path,
// it records every call and answers with the output and status the test chose.
struct StandInCall {
    std::string cwd;
    std::vector<std::string> argv;  // argv[0] is the path it was called by
    std::string input;              // what it read on standard input, when asked to
    std::vector<std::string> env;   // its whole environment, "NAME=VALUE" each
    std::optional<std::string> Env(const std::string &name) const;
};
class StandIn {
public:
    explicit StandIn(std::string path) : path_(std::move(path)) {}
    const std::string &path() const { return path_; }
    // What the next calls print and return.
    void Answer(const std::string &out, int status = 0) const;
    // Shell commands the stand-in runs after recording the call (its arguments in "$@");
    // replaces the plain answer.
    void Script(const std::string &body) const;
    std::vector<StandInCall> Calls() const;
    // The argument vectors of the calls, argv[0] left out, each joined by single blanks.
    std::vector<std::string> CommandLines() const;

private:
    std::string path_;
};
StandIn InstallStandIn(const std::string &path, const std::string &out = "", int status = 0,
                       bool readInput = false);
// Forgets the calls every stand-in recorded so far, for a test that counts its own calls
// where an earlier test of the same process installed the same stand-in.
void StandInCallsForget();

// The test's own pid, for a listing of a stand-in "/bin/ps": a root process whose command
// line names no daemon, which the process queries never count whatever the listing says.
inline std::string OwnPid() { return std::to_string(getpid()); }

// The pid, for a listing of a stand-in "/bin/ps", of a root process of the test's own
// running under title (a NamedProcess): the process queries count a listed process only
// when it is root's and its own command line holds the name, whatever the listing says.
// Started on the first call for the title and kept until the test program ends.
std::string ListedPid(const std::string &title);

// A process of the test's own under a chosen title (its argv[0], the start of its
// "/proc/<pid>/cmdline", as the process queries see it) that counts the chosen signals it
// catches; any other signal ends it as usual. Killed when the object goes. Use it in a
// suite with its own PID namespace (name ending in PidNs) when the code under test
// signals processes by name or pid file. With uid, it is that user's process (group "users").
class NamedProcess {
public:
    explicit NamedProcess(const std::string &title, const std::vector<int> &signals = {}, uid_t uid = 0);
    ~NamedProcess();
    NamedProcess(const NamedProcess &) = delete;
    NamedProcess &operator=(const NamedProcess &) = delete;
    pid_t pid() const { return pid_; }
    // The signals sig caught since the last call: waits up to firstMs for one, then a
    // little longer for more.
    int Signals(int sig, int firstMs = 2000);

private:
    pid_t pid_ = -1;
    std::string dir_;
    std::map<int, int> seen_;
};

// Syslog lines written inside the sandbox, in order, without the syslog header.
struct SyslogLine {
    int priority = 0;  // LOG_ERR, LOG_INFO ...
    std::string message;
};
std::vector<SyslogLine> SyslogLines();
std::vector<std::string> SyslogMessages();
bool SyslogContains(const std::string &text);
void SyslogClear();

// A loop device over a fresh image file, with an optional node of the platform's name
// ("/dev/tarvboot2") for the same device. Detached when the object goes.
class LoopDevice {
public:
    LoopDevice(uint64_t sizeBytes, const std::string &alias = {});
    // A partition: the part of another device's image from offset, sizeBytes long. The
    // image stays when this device goes.
    LoopDevice(const std::string &image, uint64_t offset, uint64_t sizeBytes, const std::string &alias = {});
    ~LoopDevice();
    LoopDevice(const LoopDevice &) = delete;
    LoopDevice &operator=(const LoopDevice &) = delete;
    const std::string &path() const { return path_; }
    const std::string &image() const { return image_; }
    // Makes a file system on it with the real mkfs ("ext2", "ext4" ...).
    void Format(const std::string &fsType, const std::string &label = {}) const;

private:
    void Attach(int img, uint64_t offset, uint64_t sizeLimit);
    std::string image_, path_, alias_;
    int fd_ = -1;
    bool ownsImage_ = false;
};

// The platform's "/usr/bin/cksum" takes "-o 3" for the POSIX CRC that Debian's cksum
// prints by default: this stand-in drops the option and runs the real tool.
void InstallCksumTool();
// A checksum-manifest line for dir/name: CRC, length, name, a sample key at offset 0 and
// the sum of the first (up to four) bytes.
std::string ManifestLine(const std::string &dir, const std::string &name);

// The sample appliance and patch of the README's update (scripts/sample/make-appliance.sh),
// laid out in the sandbox for a whole run of the real updater; Destroy unmounts it and
// detaches its loop devices.
void SampleApplianceCreate(const std::string &sourceDir, const std::string &updaterBinary);
void SampleApplianceDestroy();

// Takes a lower module's hook table away for the scope (get and set are the module's own
// accessors), and puts it back, so that a test can run the module as a program without
// the registering module would.
template <class Hooks>
class HooksRemoved {
public:
    HooksRemoved(const Hooks *(*get)(), void (*set)(const Hooks *)) : saved_(get()), set_(set) { set_(nullptr); }
    ~HooksRemoved() { set_(saved_); }
    HooksRemoved(const HooksRemoved &) = delete;
    HooksRemoved &operator=(const HooksRemoved &) = delete;

private:
    const Hooks *saved_;
    void (*set_)(const Hooks *);
};

// Lets the library's fixed pauses (the platform's clock, tarv/platform.h) pass at once for
// the scope: each pause is recorded and moves the monotonic clock on by its length, which
// stands still otherwise, so a limit counted on that clock ends after exactly the pauses
// that fill it. Pauses adding up to more than an hour abort the test: that wait has no
// bound. One at a time; a child forked inside the scope keeps it.
class PausesPassAtOnce {
public:
    PausesPassAtOnce();
    ~PausesPassAtOnce();
    PausesPassAtOnce(const PausesPassAtOnce &) = delete;
    PausesPassAtOnce &operator=(const PausesPassAtOnce &) = delete;

    // The pauses asked for since the start or the last Clear, in order, and their sum.
    std::vector<std::chrono::microseconds> Pauses() const;
    std::chrono::microseconds Total() const;
    void Clear();
};

}  // namespace tarvtest

#endif

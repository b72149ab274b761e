#include "tarv_test.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/loop.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tarv/platform.h"

namespace fs = std::filesystem;

namespace tarvtest {

namespace {

// Reads errno when called, so it must directly follow the failing call, with nothing between that
// could change errno.
[[noreturn]] void Fail(const std::string &what)
{
    throw std::runtime_error(what + ": " + strerror(errno));
}

constexpr char kSyslogFile[] = "/var/log/sandbox.syslog";
constexpr char kStandInRoot[] = "/tmp/.standin";

// Turns a program's path into one flat folder name, so "/sbin/vgs" keeps its records in
// "/tmp/.standin/_sbin_vgs". The installed script and the StandIn methods meet only through this
// folder.
std::string StandInDir(const std::string &path)
{
    std::string id = path;
    std::replace(id.begin(), id.end(), '/', '_');
    return std::string(kStandInRoot) + "/" + id;
}

std::vector<std::string> SplitNul(const std::string &s)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == '\0') {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    return parts;
}

// Reads until end of file, which for a pipe comes only when every copy of its write end is closed.
// A read broken off by a signal is tried again; another error ends the loop like end of file.
std::string DrainFd(int fd)
{
    std::string data;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof(buf))) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            data.append(buf, static_cast<size_t>(n));
    return data;
}

}  // namespace

void MakeDirs(const std::string &path, mode_t mode)
{
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec)
        throw std::runtime_error("mkdir " + path + ": " + ec.message());
    // Sets the exact mode whatever the umask, on the last folder only; parents made on the way
    // keep the default mode.
    chmod(path.c_str(), mode);
}

void WriteFile(const std::string &path, const std::string &content, mode_t mode, uid_t uid, gid_t gid)
{
    fs::path p(path);
    if (p.has_parent_path())
        fs::create_directories(p.parent_path());
    {
        // The inner block closes the stream, so the content is written out before the mode and
        // owner change.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out)
            Fail("write " + path);
        out << content;
    }
    if (chmod(path.c_str(), mode) != 0 || chown(path.c_str(), uid, gid) != 0)
        Fail("chmod/chown " + path);
}

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Fail("read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// In write mode nothing is compared. The size in the frame lets a reader cut out the exact bytes,
// even when the content has no final newline or looks like a frame itself.
void ExpectGolden(const std::string &path, const std::string &name, const std::string &actual)
{
    const char *write = getenv("TARV_WRITE_GOLDEN");
    if (write != nullptr && strcmp(write, "1") == 0) {
        printf("@@golden %s %zu\n", name.c_str(), actual.size());
        fwrite(actual.data(), 1, actual.size(), stdout);
        fflush(stdout);
        return;
    }
    EXPECT_EQ(actual, ReadFile(path)) << name;
}

bool Exists(const std::string &path)
{
    struct stat st;
    // lstat does not follow links, so a dangling link counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

void RemoveAll(const std::string &path)
{
    std::error_code ec;
    fs::remove_all(path, ec);
}

bool IsFolderOnPathTo(const std::string &dir, const std::string &name, const std::vector<std::string> &trees)
{
    std::string path = dir;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    path += (path == "/" ? "" : "/") + name;
    struct stat st;
    // A link to a directory does not count, because lstat describes the link itself.
    if (name.empty() || lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    auto onPath = [&](const std::string &tree) {
        // The next character must end the tree or be a slash, so that only whole path components
        // match: "/tmp/ci" lies on the way to "/tmp/ci/repo", but not to "/tmp/cid/repo".
        return tree.compare(0, path.size(), path) == 0 && (tree.size() == path.size() || tree[path.size()] == '/');
    };
    for (const auto &tree : trees) {
        // The sandbox binds a tree at its real path; the build may name it through a link.
        char *real = realpath(tree.c_str(), nullptr);
        const bool found = onPath(tree) || (real != nullptr && onPath(real));
        free(real);
        if (found)
            return true;
    }
    return false;
}

// Runs argv[0] without a PATH search and returns once both output pipes are closed and the child
// is reaped. A background process that inherited the child's output keeps Run waiting too. argv
// must hold at least the program.
RunResult Run(const std::vector<std::string> &argv, const RunOptions &opts)
{
    int in[2], out[2], err[2];
    // Close-on-exec keeps the spare pipe ends out of the program; dup2 below clears the flag on
    // descriptors 0, 1 and 2. Otherwise the child would hold a write end of its own input and
    // never see it end.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        Fail("pipe");
    pid_t pid = fork();
    if (pid < 0)
        Fail("fork");
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        if (!opts.cwd.empty() && chdir(opts.cwd.c_str()) != 0)
            _exit(127);
        // putenv keeps the pointer instead of copying, which is fine here because opts lives until
        // the exec. An entry replaces an inherited variable of the same name.
        for (const auto &e : opts.env)
            putenv(const_cast<char *>(e.c_str()));
        std::vector<char *> args;
        std::string first = opts.argv0.value_or(argv[0]);
        args.push_back(first.data());
        for (size_t i = 1; i < argv.size(); ++i)
            args.push_back(const_cast<char *>(argv[i].c_str()));
        args.push_back(nullptr);
        execv(argv[0].c_str(), args.data());
        // Reached only when execv fails. _exit leaves the test's exit handlers and buffered output
        // alone, and 127 is what a shell reports for a command not found.
        _exit(127);
    }
    // The parent must drop its copies of the write ends, or the reads below would never reach end
    // of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // Small inputs only: the pipe buffer takes them whole before the child reads.
    if (!opts.input.empty() && write(in[1], opts.input.data(), opts.input.size()) < 0)
        Fail("write input");
    close(in[1]);
    RunResult r;
    // Both outputs are drained at once. Reading one after the other could hang: a child blocked on
    // a full stderr pipe would never close stdout.
    std::thread errReader([&] { r.err = DrainFd(err[0]); });
    r.out = DrainFd(out[0]);
    errReader.join();
    close(out[0]);
    close(err[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by signal 9 gives 137, as in a shell.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

std::string PreloadEntry(const std::string &library)
{
    const std::string copy = "/tmp/.preload/" + fs::path(library).filename().string();
    WriteFile(copy, ReadFile(library), 0755);
    return "LD_PRELOAD=" + copy;
}

// The character after the name must be '=', so asking for "PATH" skips "PATHX=1". A variable set
// to nothing gives an empty string, an unset one gives nullopt.
std::optional<std::string> StandInCall::Env(const std::string &name) const
{
    for (const auto &e : env)
        if (e.size() > name.size() && e.compare(0, name.size(), name) == 0 && e[name.size()] == '=')
            return e.substr(name.size() + 1);
    return std::nullopt;
}

NamedProcess::NamedProcess(const std::string &title, const std::vector<int> &signals, uid_t uid)
{
    static int serial = 0;
    // The pid and the serial number keep folders apart between test programs and between objects
    // of one program.
    dir_ = "/tmp/.named." + std::to_string(getpid()) + "." + std::to_string(serial++);
    MakeDirs(dir_);
    // The other user must be able to create "ready" and "signals" in the folder; the group stays
    // as it is.
    if (uid != 0 && chown(dir_.c_str(), uid, static_cast<gid_t>(-1)) != 0)
        Fail("chown");
    // Each caught signal appends one line; "ready" appears once the traps are set, so that
    // no signal sent after the constructor can end the process instead.
    std::string traps;
    for (int sig : signals)
        traps += "trap 'echo " + std::to_string(sig) + " >> " + dir_ + "/signals' " + std::to_string(sig) + "\n";
    // The short sleeps matter: bash runs a trap only after the foreground command ends, so a
    // caught signal is noted within about 50 ms.
    std::string body = traps + ": > " + dir_ + "/ready\nwhile :; do sleep 0.05; done\n";
    pid_ = fork();
    if (pid_ < 0)
        Fail("fork");
    if (pid_ == 0) {
        // A blocked signal mask survives fork and exec, so signals blocked in the test would
        // otherwise never reach the traps.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // This process may outlive many steps of the test. An inherited pipe end held open here
        // would keep a reader elsewhere from seeing end of file.
        for (int fd = 3; fd < 1024; ++fd)
            close(fd);
        // Another user's process wearing the title: group "users", no other groups.
        if (uid != 0 && (setgroups(0, nullptr) != 0 || setresgid(100, 100, 100) != 0 || setresuid(uid, uid, uid) != 0))
            _exit(126);
        const char *args[] = {title.c_str(), "-c", body.c_str(), nullptr};
        execv("/bin/bash", const_cast<char *const *>(args));
        _exit(127);
    }
    // Polls every 10 ms, for about 4 seconds at most.
    for (int i = 0; i < 400 && !Exists(dir_ + "/ready"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

std::string ListedPid(const std::string &title)
{
    static std::mutex mu;
    static std::map<std::string, std::unique_ptr<NamedProcess>> kept;
    // Held while the process is started too, so two threads asking for the same title share one
    // process.
    const std::lock_guard<std::mutex> hold(mu);
    std::unique_ptr<NamedProcess> &p = kept[title];
    if (!p)
        p = std::make_unique<NamedProcess>(title);
    return std::to_string(p->pid());
}

NamedProcess::~NamedProcess()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        // Reaps the child so that no zombie stays listed, and makes sure it writes nothing more
        // before its folder is removed.
        waitpid(pid_, nullptr, 0);
    }
    RemoveAll(dir_);
}

// The signals file only grows, so the result is the difference from the count at the last call for
// this signal. With three lines "15" in the file and one already seen, it returns 2 and remembers
// 3.
int NamedProcess::Signals(int sig, int firstMs)
{
    auto countNow = [&] {
        int n = 0;
        // The file does not exist until the first signal is caught, which counts as none.
        std::istringstream in(Exists(dir_ + "/signals") ? ReadFile(dir_ + "/signals") : "");
        for (std::string line; std::getline(in, line);)
            if (line == std::to_string(sig))
                ++n;
        return n;
    };
    int &seen = seen_[sig];
    int now = countNow();
    for (int waited = 0; now == seen && waited < firstMs; waited += 20) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        now = countNow();
    }
    // A little longer for a second signal that should not have come.
    if (now != seen) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        now = countNow();
    }
    const int fresh = now - seen;
    seen = now;
    return fresh;
}

StandIn InstallStandIn(const std::string &path, const std::string &out, int status, bool readInput)
{
    std::string dir = StandInDir(path);
    MakeDirs(dir + "/calls");
    // The calls are numbered by directory creation, which is atomic, so parallel calls
    // never share a record. The count of the records there (the shell's own glob) is where
    // the next one usually goes: trying every number from 0 started one mkdir per earlier
    // call, and a stand-in called a few hundred times cost more than its test.
    std::string script =
        "#!/bin/sh\n"
        "d='" + dir + "'\n"
        "i=0\n"
        "for c in \"$d\"/calls/*; do [ -e \"$c\" ] && i=$((i+1)); done\n"
        "while ! mkdir \"$d/calls/$i\" 2>/dev/null; do i=$((i+1)); done\n"
        "pwd > \"$d/calls/$i/cwd\"\n"
        "printf '%s\\0' \"$0\" \"$@\" > \"$d/calls/$i/argv\"\n"
        "/usr/bin/env -0 > \"$d/calls/$i/env\"\n" +
        std::string(readInput ? "cat > \"$d/calls/$i/input\"\n" : "") +
        "if [ -f \"$d/script\" ]; then . \"$d/script\"; fi\n"
        "cat \"$d/out\"\n"
        "read -r status < \"$d/status\" || :\n"
        "exit $status\n";
    // A tool installed as a link to another ("/sbin/vgs" to "lvm") is replaced by its own
    // stand-in; writing through the link would replace every tool sharing its target.
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        std::remove(path.c_str());
    WriteFile(path, script, 0755);
    StandIn s(path);
    s.Answer(out, status);
    return s;
}

void StandInCallsForget()
{
    std::error_code ec;
    // With the error code passed, a root folder not made yet gives an empty loop instead of an
    // exception.
    for (const auto &entry : fs::directory_iterator(kStandInRoot, ec)) {
        // The folder stays: a stand-in numbers its call by making a folder in it.
        const fs::path calls = entry.path() / "calls";
        if (!fs::is_directory(calls, ec))
            continue;
        for (const auto &call : fs::directory_iterator(calls, ec))
            fs::remove_all(call.path(), ec);
    }
}

void StandIn::Answer(const std::string &out, int status) const
{
    std::string dir = StandInDir(path_);
    WriteFile(dir + "/out", out);
    WriteFile(dir + "/status", std::to_string(status));
    // A script from an earlier Script call would otherwise still run before this answer.
    std::remove((dir + "/script").c_str());
}

void StandIn::Script(const std::string &body) const
{
    WriteFile(StandInDir(path_) + "/script", body + "\n");
}

// Reads the records in number order and stops at the first number without an argv file. The
// numbers have no gaps, because each call takes the first free one from its starting count on.
std::vector<StandInCall> StandIn::Calls() const
{
    std::vector<StandInCall> calls;
    std::string dir = StandInDir(path_) + "/calls";
    for (int i = 0;; ++i) {
        std::string call = dir + "/" + std::to_string(i);
        if (!Exists(call + "/argv"))
            break;
        StandInCall c;
        c.cwd = ReadFile(call + "/cwd");
        // pwd ends its line with a newline that is not part of the path.
        if (!c.cwd.empty() && c.cwd.back() == '\n')
            c.cwd.pop_back();
        c.argv = SplitNul(ReadFile(call + "/argv"));
        if (Exists(call + "/input"))
            c.input = ReadFile(call + "/input");
        if (Exists(call + "/env"))
            c.env = SplitNul(ReadFile(call + "/env"));
        calls.push_back(std::move(c));
    }
    return calls;
}

// Handy for comparing, but it loses the argument borders: one argument "a b" reads the same as two
// arguments "a" and "b". Use Calls where that matters.
std::vector<std::string> StandIn::CommandLines() const
{
    std::vector<std::string> lines;
    for (const auto &c : Calls()) {
        std::string line;
        for (size_t i = 1; i < c.argv.size(); ++i)
            line += (i > 1 ? " " : "") + c.argv[i];
        lines.push_back(line);
    }
    return lines;
}

std::vector<SyslogLine> SyslogLines()
{
    // The sandbox's syslog daemon writes lines as they arrive; a marker sent after the
    // lines we want tells when it has caught up.
    static int counter = 0;
    // The counter makes each marker new, so one left in the file by an earlier call cannot end the
    // wait too soon.
    std::string marker = "tarvtest-syslog-marker-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    int s = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    strcpy(addr.sun_path, "/dev/log");
    // 15 is 1 * 8 + 7: facility user, level debug.
    std::string datagram = "<15>" + marker;
    if (s < 0 || sendto(s, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr *>(&addr),
                        sizeof(addr)) < 0)
        Fail("syslog marker");
    close(s);

    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        text = Exists(kSyslogFile) ? ReadFile(kSyslogFile) : "";
        if (text.find(marker) != std::string::npos)
            break;
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the sandbox's syslog did not answer");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    std::vector<SyslogLine> lines;
    std::istringstream in(text);
    std::string raw;
    while (std::getline(in, raw)) {
        // Drops the markers of earlier calls as well, as they stay in the file until it is
        // cleared.
        if (raw.find("tarvtest-syslog-marker-") != std::string::npos)
            continue;
        SyslogLine line;
        size_t pos = 0;
        if (!raw.empty() && raw[0] == '<') {
            size_t close = raw.find('>');
            if (close != std::string::npos) {
                // The low three bits are the level and the rest is the facility, so "<14>" gives
                // 6, LOG_INFO.
                line.priority = std::atoi(raw.c_str() + 1) & 7;
                pos = close + 1;
            }
        }
        // "Mmm dd hh:mm:ss ident[pid]: message"
        constexpr size_t kStampLen = 16;
        // Checks two blanks of the stamp rather than parsing it. In "<14>Jan  2 03:04:05 tool[7]:
        // done" pos is 4, the blanks sit at 7 and 19, and pos moves on to 20, where "tool" begins.
        if (raw.size() >= pos + kStampLen && raw[pos + 3] == ' ' && raw[pos + 15] == ' ')
            pos += kStampLen;
        // Only the first colon with a blank after it ends the ident, so later ones stay in the
        // message. A line without one is kept whole after the stamp.
        size_t colon = raw.find(": ", pos);
        line.message = colon == std::string::npos ? raw.substr(pos) : raw.substr(colon + 2);
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::string> SyslogMessages()
{
    std::vector<std::string> messages;
    for (auto &l : SyslogLines())
        messages.push_back(std::move(l.message));
    return messages;
}

// Searches the messages only, so text that stands just in the ident or the stamp is not found.
bool SyslogContains(const std::string &text)
{
    for (const auto &m : SyslogMessages())
        if (m.find(text) != std::string::npos)
            return true;
    return false;
}

void SyslogClear()
{
    SyslogLines();  // let the daemon catch up first
    // A log file that does not exist yet is as good as an empty one.
    if (truncate(kSyslogFile, 0) != 0 && errno != ENOENT)
        Fail("truncate syslog");
}

LoopDevice::LoopDevice(uint64_t sizeBytes, const std::string &alias) : alias_(alias)
{
    MakeDirs("/tmp/.loop");
    char tmpl[] = "/tmp/.loop/imgXXXXXX";
    int img = mkstemp(tmpl);
    // Extending by ftruncate gives a sparse file, so a large device costs disk space only for what
    // is written to it.
    if (img < 0 || ftruncate(img, static_cast<off_t>(sizeBytes)) != 0)
        Fail("loop image");
    image_ = tmpl;
    ownsImage_ = true;
    // A size limit of 0 means up to the end of the image.
    Attach(img, 0, 0);
}

LoopDevice::LoopDevice(const std::string &image, uint64_t offset, uint64_t sizeBytes, const std::string &alias)
    : image_(image), alias_(alias)
{
    int img = open(image.c_str(), O_RDWR | O_CLOEXEC);
    if (img < 0)
        Fail("open " + image);
    Attach(img, offset, sizeBytes);
}

// Takes over img and closes it; the kernel holds its own reference to the image once the device is
// set up. On success fd_ stays open for the object's life.
void LoopDevice::Attach(int img, uint64_t offset, uint64_t sizeLimit)
{
    int ctl = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (ctl < 0)
        Fail("/dev/loop-control");
    // LOOP_CTL_GET_FREE only names a free number and does not reserve it, so another process can
    // take the device before it is configured. Then the next free number is tried.
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
        int n = ioctl(ctl, LOOP_CTL_GET_FREE);
        if (n < 0)
            break;
        path_ = "/dev/loop" + std::to_string(n);
        // The node may be missing in the sandbox's "/dev"; 7 is the block major of loop devices.
        if (!Exists(path_) && mknod(path_.c_str(), S_IFBLK | 0660, makedev(7, n)) != 0)
            Fail("mknod " + path_);
        int dev = open(path_.c_str(), O_RDWR | O_CLOEXEC);
        if (dev < 0)
            continue;
        loop_config cfg{};
        cfg.fd = static_cast<uint32_t>(img);
        // The kernel detaches the device at its last close, so a test that dies without running
        // the destructor leaves no device behind.
        cfg.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        cfg.info.lo_offset = offset;
        cfg.info.lo_sizelimit = sizeLimit;
        if (ioctl(dev, LOOP_CONFIGURE, &cfg) == 0) {
            // A test that made the device read-only must not leave it so for the next user.
            int rw = 0;
            ioctl(dev, BLKROSET, &rw);
            fd_ = dev;
        }
        else
            close(dev);  // another process took it first
    }
    close(ctl);
    close(img);
    if (fd_ < 0)
        Fail("attach loop device");
    if (!alias_.empty()) {
        struct stat st;
        // The alias gets the same device number as the loop node, so both names open the same
        // device. Whatever stood at the alias before is removed.
        fstat(fd_, &st);
        std::remove(alias_.c_str());
        if (mknod(alias_.c_str(), S_IFBLK | 0660, st.st_rdev) != 0)
            Fail("mknod " + alias_);
    }
}

LoopDevice::~LoopDevice()
{
    if (!alias_.empty())
        std::remove(alias_.c_str());
    if (fd_ >= 0) {
        ioctl(fd_, LOOP_CLR_FD, 0);
        close(fd_);
    }
    // Only an image made by the first constructor is deleted; a partition's image belongs to the
    // device it was taken from.
    if (ownsImage_)
        std::remove(image_.c_str());
}

void LoopDevice::Format(const std::string &fsType, const std::string &label) const
{
    std::vector<std::string> argv = {"/sbin/mkfs." + fsType, "-q"};
    if (!label.empty())
        argv.insert(argv.end(), {"-L", label});
    argv.push_back(path_);
    RunResult r = Run(argv);
    if (r.status != 0)
        throw std::runtime_error("mkfs." + fsType + " failed: " + r.err);
}

void InstallCksumTool()
{
    const std::string real = "/usr/libexec/cksum.real";
    if (!Exists(real) && Run({"/bin/cp", "/usr/bin/cksum", real}).status != 0)
        throw std::runtime_error("cannot copy cksum");
    WriteFile("/usr/bin/cksum",
              "#!/bin/sh\n[ \"$1\" = -o ] && [ \"$2\" = 3 ] && shift 2\nexec " + real + " \"$@\"\n", 0755);
}

std::string ManifestLine(const std::string &dir, const std::string &name)
{
    const std::string path = dir + "/" + name;
    std::string crc = Run({"/usr/libexec/cksum.real", path}).out;
    // cksum prints the CRC, the length and the path, separated by blanks; only the CRC is kept.
    crc = crc.substr(0, crc.find(' '));
    std::string data = ReadFile(path);
    int sum = 0;
    for (size_t i = 0; i < data.size() && i < 4; ++i)
        sum += static_cast<unsigned char>(data[i]);
    std::string len = std::to_string(data.size());
    return crc + " " + len + " " + name + " " + len + " " + std::to_string(sum) + "\n";
}

void SampleApplianceCreate(const std::string &sourceDir, const std::string &updaterBinary)
{
    RunResult r = Run({"/bin/bash", sourceDir + "/scripts/sample/make-appliance.sh", updaterBinary});
    if (r.status != 0)
        throw std::runtime_error("make-appliance.sh failed: " + r.err);
}

void SampleApplianceDestroy()
{
    // Unmounting comes first, since a mounted file system keeps its loop device busy. Failures are
    // ignored, so a sample that was only partly laid out can be cleared too.
    for (const char *path : {"/tmp/bootmnt", "/tmpRoot", "/volume1"})
        umount(path);
    std::ifstream loops("/run/sample-loops");
    for (std::string dev; std::getline(loops, dev);)
        Run({"/sbin/losetup", "-d", dev});
}

namespace {

// State behind the two replacement clock functions. The mutex guards the pauses and the time
// passed, as code under test may pause in several threads.
struct PauseClock {
    std::mutex mutex;
    TARV_PLATFORM saved{};
    struct timespec start{};
    std::vector<std::chrono::microseconds> pauses;
    std::chrono::microseconds passed{0};  // since start, never cleared
};
PauseClock *g_pauseClock = nullptr;

int PauseClockNow(struct timespec *now)
{
    std::lock_guard<std::mutex> lock(g_pauseClock->mutex);
    // Seconds and nanoseconds are added apart, then the carry is moved over. A start of 10 s and
    // 999999500 ns with 1500000 us passed gives ns = 1499999500, hence 10 + 1 + 1 = 12 s and
    // 499999500 ns.
    const long long ns = g_pauseClock->start.tv_nsec + 1000LL * (g_pauseClock->passed.count() % 1000000);
    now->tv_sec = g_pauseClock->start.tv_sec + static_cast<time_t>(g_pauseClock->passed.count() / 1000000) +
                  static_cast<time_t>(ns / 1000000000);
    now->tv_nsec = static_cast<long>(ns % 1000000000);
    return 0;
}

int PauseClockPause(unsigned long long microseconds)
{
    std::lock_guard<std::mutex> lock(g_pauseClock->mutex);
    const std::chrono::microseconds length(static_cast<long long>(microseconds));
    g_pauseClock->pauses.push_back(length);
    g_pauseClock->passed += length;
    // Counts the whole scope, as Clear does not reset the time passed. Exactly one hour is still
    // allowed.
    if (g_pauseClock->passed > std::chrono::hours(1)) {
        fprintf(stderr, "pauses of more than an hour in all: the wait has no bound\n");
        abort();
    }
    return 0;
}

}  // namespace

PausesPassAtOnce::PausesPassAtOnce()
{
    if (g_pauseClock != nullptr)
        throw std::logic_error("one PausesPassAtOnce at a time");
    g_pauseClock = new PauseClock;
    g_pauseClock->saved = *TARVPlatformGet();
    // Starts from the default platform's clock, so the times look like ordinary monotonic ones and
    // go on from there.
    TARVPlatformDefaultGet()->clockMonotonic(&g_pauseClock->start);
    // Starts from the table in force, so all entries but the two clock functions keep working as
    // before.
    TARV_PLATFORM mine = g_pauseClock->saved;
    mine.clockMonotonic = PauseClockNow;
    mine.clockPause = PauseClockPause;
    TARVPlatformSet(&mine);
}

PausesPassAtOnce::~PausesPassAtOnce()
{
    // The old table goes back before the state is deleted, because the replacement functions use
    // g_pauseClock without checking it.
    TARVPlatformSet(&g_pauseClock->saved);
    delete g_pauseClock;
    g_pauseClock = nullptr;
}

std::vector<std::chrono::microseconds> PausesPassAtOnce::Pauses() const
{
    std::lock_guard<std::mutex> lock(g_pauseClock->mutex);
    return g_pauseClock->pauses;
}

std::chrono::microseconds PausesPassAtOnce::Total() const
{
    std::chrono::microseconds sum{0};
    // Pauses takes the lock and returns a copy. Holding the lock here as well would deadlock, as
    // std::mutex cannot be locked twice by one thread.
    for (const auto &p : Pauses())
        sum += p;
    return sum;
}

void PausesPassAtOnce::Clear()
{
    std::lock_guard<std::mutex> lock(g_pauseClock->mutex);
    // Leaves the time passed alone, so the monotonic clock never steps back.
    g_pauseClock->pauses.clear();
}

}  // namespace tarvtest

// tarv-sandbox: runs one command as root inside a throw-away appliance.
//
//   tarv-sandbox [--net] [--pid] [--bind DIR]... [--] command [args...]
//
// The command sees the machine's root through an overlay whose upper layer is a fresh
// tmpfs, so it may write "/etc/tarvinfo.conf", "/volume1/..." or "/dev/tarvboot2" at
// their real paths and nothing reaches the host. It gets its own mount, IPC and UTS
// namespaces, an empty "/tmp", a private "/dev" with the loop devices, a writable
// "/proc/sys/kernel" for the platform's tunables, and a syslog socket at "/dev/log"
// whose lines are appended to "/var/log/sandbox.syslog". Its "/run" holds the marker of
// sandbox_marker.h, by which a test program knows it need not start a sandbox itself.
// When the command ends, the folder the sandbox made under the machine's "/tmp" goes too.
//
// --bind shows a host directory (the project's source and build trees) read-only at the
// same path, also where the sandbox lays a fresh file system ("/tmp").
// --net adds a network namespace (loopback only), --pid a PID namespace with its own
// "/proc". For GoogleTest runs the same happens when the filtered suite's name ends in
// "NetNs" or "PidNs", so a test asks for them by its suite name.
#include <dirent.h>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sandbox_marker.h"

namespace {

[[noreturn]] void Die(const std::string &what)
{
    fprintf(stderr, "tarv-sandbox: %s: %s\n", what.c_str(), strerror(errno));
    _exit(125);
}

void Mount(const std::string &src, const std::string &dst, const char *type, unsigned long flags,
           const std::string &data = {})
{
    if (mount(src.c_str(), dst.c_str(), type, flags, data.empty() ? nullptr : data.c_str()) != 0)
        Die("mount " + dst);
}

void MakeNode(const std::string &path, mode_t mode, dev_t dev)
{
    if (mknod(path.c_str(), mode, dev) != 0 && errno != EEXIST)
        Die("mknod " + path);
    chmod(path.c_str(), mode & 07777);
}

bool SuiteEndsWith(const std::vector<std::string> &args, const char *suffix)
{
    for (const auto &a : args) {
        static const std::string kFilter = "--gtest_filter=";
        if (a.rfind(kFilter, 0) != 0)
            continue;
        std::string suite = a.substr(kFilter.size());
        suite = suite.substr(0, suite.find('.'));
        // Parameterised suites read "Prefix/SuiteNetNs".
        size_t n = strlen(suffix);
        if (suite.size() >= n && suite.compare(suite.size() - n, n, suffix) == 0)
            return true;
    }
    return false;
}

// The device nodes a test may need; loop devices keep their kernel numbers so that a test
// can add nodes with the platform's names ("/dev/tarvboot2") for the loop it attached.
void PopulateDev(const std::string &dev)
{
    Mount("tmpfs", dev, "tmpfs", MS_NOSUID, "mode=755");
    struct Node {
        const char *name;
        unsigned major, minor;
    };
    for (const Node &n : {Node{"null", 1, 3}, {"zero", 1, 5}, {"full", 1, 7}, {"random", 1, 8},
                          {"urandom", 1, 9}, {"tty", 5, 0}})
        MakeNode(dev + "/" + n.name, S_IFCHR | 0666, makedev(n.major, n.minor));
    struct stat st;
    if (stat("/dev/loop-control", &st) == 0)
        MakeNode(dev + "/loop-control", S_IFCHR | 0660, st.st_rdev);
    for (int i = 0; i < 64; ++i) {
        std::string host = "/dev/loop" + std::to_string(i);
        if (stat(host.c_str(), &st) == 0 && S_ISBLK(st.st_mode))
            MakeNode(dev + "/loop" + std::to_string(i), S_IFBLK | 0660, st.st_rdev);
    }
    // ntfs-3g mounts of test images.
    if (stat("/dev/fuse", &st) == 0 && S_ISCHR(st.st_mode))
        MakeNode(dev + "/fuse", S_IFCHR | 0666, st.st_rdev);
    mkdir((dev + "/shm").c_str(), 01777);
    Mount("tmpfs", dev + "/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777");
    mkdir((dev + "/pts").c_str(), 0755);
    if (mount("devpts", (dev + "/pts").c_str(), "devpts", MS_NOSUID | MS_NOEXEC,
              "newinstance,ptmxmode=0666,mode=620") == 0)
        symlink("pts/ptmx", (dev + "/ptmx").c_str());
    symlink("/proc/self/fd", (dev + "/fd").c_str());
    symlink("/proc/self/fd/0", (dev + "/stdin").c_str());
    symlink("/proc/self/fd/1", (dev + "/stdout").c_str());
    symlink("/proc/self/fd/2", (dev + "/stderr").c_str());
}

// Copies the readable kernel tunables into a tmpfs so that tests can add the platform's
// own ("/proc/sys/kernel/tarv_install_flag") beside them.
void CopyTunables(const std::string &from, const std::string &to, int depth)
{
    DIR *d = opendir(from.c_str());
    if (d == nullptr)
        return;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        std::string src = from + "/" + name, dst = to + "/" + name;
        struct stat st;
        if (lstat(src.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (depth > 0 && mkdir(dst.c_str(), 0755) == 0)
                CopyTunables(src, dst, depth - 1);
            continue;
        }
        int in = open(src.c_str(), O_RDONLY | O_NONBLOCK);
        if (in < 0)
            continue;
        char buf[4096];
        ssize_t n = read(in, buf, sizeof(buf));
        close(in);
        if (n < 0)
            continue;
        int out = open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            if (write(out, buf, static_cast<size_t>(n)) != n)
                perror("tarv-sandbox: copy tunable");
            close(out);
        }
    }
    closedir(d);
}

void LoopbackUp()
{
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        Die("socket");
    ifreq ifr{};
    strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    if (ioctl(s, SIOCGIFFLAGS, &ifr) == 0) {
        ifr.ifr_flags |= IFF_UP | IFF_RUNNING;
        if (ioctl(s, SIOCSIFFLAGS, &ifr) != 0)
            Die("bring up lo");
    }
    close(s);
}

// A minimal syslog daemon: every datagram sent to /dev/log becomes one line of the log.
pid_t StartSyslog(const std::string &root)
{
    int s = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        Die("syslog socket");
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = root + "/dev/log";
    if (path.size() >= sizeof(addr.sun_path)) {
        errno = ENAMETOOLONG;
        Die("syslog socket path");
    }
    strcpy(addr.sun_path, path.c_str());
    if (bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0)
        Die("bind /dev/log");
    chmod(path.c_str(), 0666);
    std::string logPath = root + "/var/log/sandbox.syslog";
    mkdir((root + "/var/log").c_str(), 0755);
    int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out < 0)
        Die("open " + logPath);
    pid_t pid = fork();
    if (pid < 0)
        Die("fork");
    if (pid > 0) {
        close(s);
        close(out);
        return pid;
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    static char buf[65536];
    for (;;) {
        ssize_t n = recv(s, buf, sizeof(buf) - 1, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            _exit(0);
        }
        while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\0'))
            --n;
        for (ssize_t i = 0; i < n; ++i)
            if (buf[i] == '\n' || buf[i] == '\0')
                buf[i] = ' ';
        buf[n++] = '\n';
        if (write(out, buf, static_cast<size_t>(n)) != n)
            _exit(1);
    }
}

int WaitFor(pid_t child)
{
    int status = 0;
    for (;;) {
        pid_t p = waitpid(-1, &status, 0);
        if (p < 0) {
            if (errno == EINTR)
                continue;
            return 125;
        }
        if (p == child)
            break;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}

// The sandbox's first process, while it runs: a signal that ends the sandbox from outside
// (a terminal's ^C, a test runner's SIGTERM) ends it and everything in it, and the folder
// under "/tmp" is still removed.
volatile sig_atomic_t g_init = 0, g_signal = 0;

void EndSandbox(int sig)
{
    g_signal = sig;
    if (g_init > 0)
        kill(g_init, SIGKILL);
}

}  // namespace

int main(int argc, char **argv)
{
    bool net = false, pid = false;
    std::vector<std::string> binds;
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--bind" && i + 1 < argc) {
            char *real = realpath(argv[++i], nullptr);
            if (real == nullptr)
                Die(std::string("--bind ") + argv[i]);
            binds.emplace_back(real);
            free(real);
        } else if (a == "--net")
            net = true;
        else if (a == "--pid")
            pid = true;
        else if (a == "--") {
            ++i;
            break;
        } else
            break;
    }
    if (i >= argc) {
        fprintf(stderr, "usage: tarv-sandbox [--net] [--pid] [--bind DIR]... [--] command [args...]\n");
        return 2;
    }
    std::vector<std::string> args(argv + i, argv + argc);
    net = net || SuiteEndsWith(args, "NetNs");
    pid = pid || SuiteEndsWith(args, "PidNs");

    if (geteuid() != 0) {
        fprintf(stderr,
                "tarv-sandbox: the tests must run as root, because each one runs in private mount, IPC "
                "and UTS namespaces over a copy-on-write view of the machine's root; no test was run.\n");
        return 126;
    }

    char cwd[4096];
    if (getcwd(cwd, sizeof(cwd)) == nullptr)
        strcpy(cwd, "/");

    char base[] = "/tmp/tarv-sandbox.XXXXXX";
    if (mkdtemp(base) == nullptr)
        Die("mkdtemp");

    int flags = CLONE_NEWNS | CLONE_NEWIPC | CLONE_NEWUTS | (net ? CLONE_NEWNET : 0) | (pid ? CLONE_NEWPID : 0);
    if (unshare(flags) != 0) {
        int e = errno;
        rmdir(base);
        errno = e;
        Die("cannot create the sandbox's namespaces (unshare)");
    }

    pid_t init = fork();
    if (init < 0) {
        rmdir(base);
        Die("fork");
    }
    if (init > 0) {
        g_init = init;
        struct sigaction sa{};
        sa.sa_handler = EndSandbox;
        sigemptyset(&sa.sa_mask);
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            sigaction(sig, &sa, nullptr);
        int rc = WaitFor(init);
        // This process shares the sandbox's mount namespace, where the folder is the mount
        // point of the sandbox's tmpfs and its overlay: only without them can it go.
        umount2(base, MNT_DETACH);
        if (rmdir(base) != 0)
            fprintf(stderr, "tarv-sandbox: cannot remove %s: %s\n", base, strerror(errno));
        return g_signal != 0 ? 128 + g_signal : rc;
    }

    // Here: the sandbox's first process, its init when it has a PID namespace.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    Mount("", "/", nullptr, MS_REC | MS_PRIVATE);
    std::string b = base, root = b + "/root";
    Mount("tmpfs", b, "tmpfs", 0, "mode=700");
    for (const char *d : {"/upper", "/work", "/root", "/kernel"})
        mkdir((b + d).c_str(), 0755);
    Mount("overlay", root, "overlay", 0, "lowerdir=/,upperdir=" + b + "/upper,workdir=" + b + "/work");

    Mount("tmpfs", root + "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777");
    Mount("tmpfs", root + "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=755");
    {
        int marker = open((root + TARV_SANDBOX_MARKER).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
        if (marker < 0)
            Die(std::string("create ") + TARV_SANDBOX_MARKER);
        close(marker);
    }
    Mount("proc", root + "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC);
    Mount("sysfs", root + "/sys", "sysfs", MS_NOSUID | MS_NODEV | MS_NOEXEC | MS_RDONLY);
    CopyTunables("/proc/sys/kernel", b + "/kernel", 1);
    Mount(b + "/kernel", root + "/proc/sys/kernel", nullptr, MS_BIND);
    PopulateDev(root + "/dev");
    for (const auto &dir : binds) {
        std::string target = root + dir;
        for (size_t p = 1; p <= target.size(); ++p)
            if (p == target.size() || target[p] == '/')
                mkdir(target.substr(0, p).c_str(), 0755);
        Mount(dir, target, nullptr, MS_BIND | MS_REC);
        Mount("", target, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY);
    }
    if (net)
        LoopbackUp();
    sethostname("tarvtest", 8);

    pid_t syslogd = StartSyslog(root);

    if (chroot(root.c_str()) != 0)
        Die("chroot");
    if (chdir(cwd) != 0 && chdir("/") != 0)
        Die("chdir");

    pid_t child = fork();
    if (child < 0)
        Die("fork");
    if (child == 0) {
        // Ends with the sandbox's first process when that one is killed (EndSandbox).
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        std::vector<char *> cargv;
        for (auto &a : args)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);
        execvp(cargv[0], cargv.data());
        Die("exec " + args[0]);
    }
    int rc = WaitFor(child);
    kill(syslogd, SIGKILL);
    return rc;
}

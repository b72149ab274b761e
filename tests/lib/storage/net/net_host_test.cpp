// Host name, configured addresses, ports in use, name resolution and reachability.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tarv/net.h"
#include "tarv_test.h"

// Set, a connect that a loopback peer would answer only later is waited for here and
// reported as done at once, as a connect that needs no wait reports it.
static std::atomic<bool> g_connectAtOnce{false};

// The unmangled name lets calls to connect bind to this definition ahead of the C library's.
// RTLD_NEXT then looks past this one for the next definition, so the real call is still made and
// only its outcome may be altered.
extern "C" int connect(int fd, const struct sockaddr *addr, socklen_t len)
{
    using Fn = int (*)(int, const struct sockaddr *, socklen_t);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "connect"));
    const int rc = real(fd, addr, len);
    // Only EINPROGRESS with the flag set is handled below; success, other errors and calls made
    // while the flag is clear go back with the errno of the real call untouched.
    if (rc == 0 || !g_connectAtOnce || errno != EINPROGRESS)
        return rc;
    pollfd pfd = {fd, POLLOUT, 0};
    int error = 0;
    socklen_t errorLen = sizeof(error);
    // POLLOUT shows that a non-blocking connect has ended, not that it succeeded, so SO_ERROR has
    // to be read as well. A timeout makes poll return 0 and counts as a failure after 2000 ms.
    if (poll(&pfd, 1, 2000) != 1 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorLen) != 0 || error != 0) {
        errno = ECONNREFUSED;
        return -1;
    }
    return 0;
}

namespace {

using tarvtest::WriteFile;

// ASSERT_EQ returns from Sh alone: the test is marked failed, yet the caller goes on to its next
// statement.
void Sh(const std::string &command)
{
    const tarvtest::RunResult r = tarvtest::Run({"/bin/sh", "-c", command});
    ASSERT_EQ(r.status, 0) << command << ": " << r.err;
}

// A socket bound on the loopback address of a family; listening for TCP. Its port.
int Bound(int family, int type, int port, int backlog = 16)
{
    const int fd = socket(family, type, 0);
    EXPECT_GE(fd, 0);
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    if (family == AF_INET6) {
        // The socket serves IPv6 alone, so port 80 in PortsInUseOfARange is held by two
        // independent sockets, one for each family.
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof(one));
    }
    sockaddr_storage ss = {};
    socklen_t len;
    if (family == AF_INET) {
        auto *sin = reinterpret_cast<sockaddr_in *>(&ss);
        sin->sin_family = AF_INET;
        sin->sin_port = htons(static_cast<uint16_t>(port));
        sin->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        len = sizeof(*sin);
    } else {
        auto *sin6 = reinterpret_cast<sockaddr_in6 *>(&ss);
        sin6->sin6_family = AF_INET6;
        sin6->sin6_port = htons(static_cast<uint16_t>(port));
        sin6->sin6_addr = in6addr_loopback;
        len = sizeof(*sin6);
    }
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&ss), len), 0) << strerror(errno);
    if (type == SOCK_STREAM) {
        EXPECT_EQ(listen(fd, backlog), 0);
    }
    return fd;
}

// Reads the address as a sockaddr_in, so it is meant for sockets bound with AF_INET. The port is
// converted from network to host order.
int PortOf(int fd)
{
    sockaddr_in sin = {};
    socklen_t len = sizeof(sin);
    getsockname(fd, reinterpret_cast<sockaddr *>(&sin), &len);
    return ntohs(sin.sin_port);
}

class HostNetNs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A new network namespace starts with lo down, and the loopback connects of these tests
        // need it up.
        Sh("ip link set lo up");
        tarvtest::SyslogClear();
    }
};

TEST_F(HostNetNs, HostNameUpToItsFirstDot)
{
    struct Case {
        const char *system;
        int result;
        const char *name;
    } cases[] = {{"nas.example", 1, "nas"}, {"nas", 1, "nas"}, {".", 0, ""}, {"a.b.c", 1, "a"}};
    for (const Case &c : cases) {
        ASSERT_EQ(sethostname(c.system, strlen(c.system)), 0);
        char buf[64];
        // With no zero byte in the buffer beforehand, the string comparison holds only if the call
        // writes the terminator itself, also for ".", where the name is empty and the result 0.
        memset(buf, 'x', sizeof(buf));
        EXPECT_EQ(TARVILnxGetHostname(buf), c.result) << c.system;
        EXPECT_STREQ(buf, c.name) << c.system;
    }
    EXPECT_EQ(TARVILnxGetHostname(nullptr), -1);
}

TEST_F(HostNetNs, DhcpQueryAddsOnlyAMissingKeyToAnExistingFile)
{
    const std::string dir = "/etc/sysconfig/network-scripts/";
    struct Case {
        const char *name;
        const char *content;  // nullptr: no file
        int result;
        const char *after;    // nullptr: still no file
    } cases[] = {
        {"eth0", "DEVICE=eth0\nONBOOT=yes\n", 0, "DEVICE=eth0\nONBOOT=yes\nBOOTPROTO=static\n"},
        {"eth1", "BOOTPROTO=dhcp\n", 1, "BOOTPROTO=dhcp\n"},
        {"eth2", "BOOTPROTO=DHCP\n", 0, "BOOTPROTO=DHCP\n"},
        {"eth3", "BOOTPROTO=static\n", 0, "BOOTPROTO=static\n"},
        {"eth4", nullptr, 0, nullptr},
    };
    // Result 1 needs the exact lower-case value: "DHCP" gives 0 and stays as written. Only eth0,
    // whose file lacks the key, gains a line; eth4 has no file and must not get one.
    for (const Case &c : cases) {
        const std::string path = dir + "ifcfg-" + c.name;
        tarvtest::RemoveAll(path);
        if (c.content != nullptr)
            WriteFile(path, c.content);
        EXPECT_EQ(BlTARVLnxIsDHCP(c.name), c.result) << c.name;
        if (c.after == nullptr)
            EXPECT_FALSE(tarvtest::Exists(path)) << c.name;
        else
            EXPECT_EQ(tarvtest::ReadFile(path), c.after) << c.name;
    }
    EXPECT_TRUE(tarvtest::SyslogContains("BlTARVLnxIsDHCP("));

    // A name that is no interface name never becomes a path.
    WriteFile(dir + "ifcfg-../x", "DEVICE=x\n");
    WriteFile(dir + "ifcfg-x", "DEVICE=x\n");
    // "ifcfg-.." is an ordinary folder name, so "../x" would reach the first planted file if it
    // were joined to the path. Neither file has BOOTPROTO, so a query that got there would append
    // a line. The last name has 16 characters, one more than Linux allows for an interface.
    for (const char *name : {"../x", "", ".", "..", "a/b", "abcdefghijklmnop"})
        EXPECT_EQ(BlTARVLnxIsDHCP(name), 0) << name;
    EXPECT_EQ(tarvtest::ReadFile(dir + "ifcfg-../x"), "DEVICE=x\n");
    EXPECT_EQ(BlTARVLnxIsDHCP(nullptr), 0);
}

TEST_F(HostNetNs, PortsInUseOfARange)
{
    std::vector<int> fds = {Bound(AF_INET, SOCK_STREAM, 22), Bound(AF_INET, SOCK_STREAM, 80),
                            Bound(AF_INET6, SOCK_STREAM, 80), Bound(AF_INET6, SOCK_STREAM, 139),
                            Bound(AF_INET, SOCK_STREAM, 2000), Bound(AF_INET, SOCK_DGRAM, 53)};
    int ports[10];
    // The count goes in as the room in the array and comes out as the number of ports stored: with
    // room for 2 and three matching ports, 2 come back and the call still succeeds.
    int count = 2;
    ASSERT_EQ(TLIBNetGetPortUsedInRange(ports, &count, 1, 1024, 1), 0);
    EXPECT_EQ(count, 2);
    count = 10;
    ASSERT_EQ(TLIBNetGetPortUsedInRange(ports, &count, 1, 1024, 1), 0);
    // The set leaves the order open but would also hide a repeated port. The count of 3 shows that
    // port 80, held in both families, is reported once; 2000 lies outside the range.
    EXPECT_EQ(std::set<int>(ports, ports + count), (std::set<int>{22, 80, 139}));
    EXPECT_EQ(count, 3);
    count = 10;
    // The last argument picks the protocol: 1 finds the listening TCP ports, 2 the UDP port 53.
    ASSERT_EQ(TLIBNetGetPortUsedInRange(ports, &count, 1, 1024, 2), 0);
    EXPECT_EQ(std::set<int>(ports, ports + count), (std::set<int>{53}));
    count = 10;
    // Both ends of the range belong to it, so 80 to 80 still finds port 80.
    ASSERT_EQ(TLIBNetGetPortUsedInRange(ports, &count, 80, 80, 1), 0);
    EXPECT_EQ(std::vector<int>(ports, ports + count), (std::vector<int>{80}));

    count = -1;
    EXPECT_EQ(TLIBNetGetPortUsedInRange(ports, &count, 1, 1024, 1), -1);
    EXPECT_EQ(TLIBNetGetPortUsedInRange(nullptr, &count, 1, 1024, 1), -1);
    for (int fd : fds)
        close(fd);
}

class ResolveNetNs : public HostNetNs {
protected:
    void SetUp() override
    {
        // This override replaces the base SetUp, so it has to call it, or lo stays down and the
        // old log stays in place.
        HostNetNs::SetUp();
        // Host names are looked up in /etc/hosts alone, so the answers do not depend on a name
        // server.
        WriteFile("/etc/nsswitch.conf", "hosts: files\n");
        WriteFile("/etc/hosts", "127.0.0.1 localhost\n10.0.0.1 twohost\n10.0.0.2 twohost\n");
    }
};

TEST_F(ResolveNetNs, ResolverFirstThenTheNetBiosLookup)
{
    // Only the third line counts: the first is a heading, the second does not start with an
    // address and the fourth belongs to another name.
    auto nmb = tarvtest::InstallStandIn(TARV_NET_NMBLOOKUP,
                                        "querying NASBOX on 10.0.0.255\n"
                                        "bogus NASBOX<00>\n"
                                        "10.0.0.9 NASBOX<00>\n"
                                        "10.0.0.10 OTHER<00>\n");
    TARV_NET_ADDR addrs[4];
    EXPECT_EQ(TLIBNetHostResolve("twohost", addrs, 1, 0), 1);
    EXPECT_STREQ(addrs[0].address, "10.0.0.1");
    EXPECT_EQ(addrs[0].family, 2);
    memset(addrs, 'x', sizeof(addrs));
    // With the last argument 1 the result is the number of addresses found, 2, while only the one
    // entry there is room for gets written; the 'x' bytes in the second prove it. With 0 the same
    // room gave 1.
    EXPECT_EQ(TLIBNetHostResolve("twohost", addrs, 1, 1), 2);
    EXPECT_STREQ(addrs[0].address, "10.0.0.1");
    EXPECT_EQ(addrs[1].address[0], 'x');
    EXPECT_EQ(TLIBNetHostResolve("twohost", nullptr, 0, 1), 2);
    EXPECT_EQ(NetHostResolveWithPort("twohost", 445, addrs, 4, 0), 2);
    EXPECT_STREQ(addrs[1].address, "10.0.0.2");
    EXPECT_TRUE(nmb.Calls().empty());

    EXPECT_EQ(TLIBNetHostResolve("NASBOX", addrs, 4, 0), 1);
    EXPECT_STREQ(addrs[0].address, "10.0.0.9");
    EXPECT_EQ(addrs[0].family, 2);
    ASSERT_EQ(nmb.Calls().size(), 1u);
    EXPECT_EQ(nmb.Calls()[0].argv, (std::vector<std::string>{TARV_NET_NMBLOOKUP, "NASBOX"}));

    // A name with a dot, one that would read as an option and a null name yield 0 without starting
    // the lookup program, so its call count stays at 1.
    EXPECT_EQ(TLIBNetHostResolve("nas.lan", addrs, 4, 0), 0);
    EXPECT_EQ(TLIBNetHostResolve("-x", addrs, 4, 0), 0);
    EXPECT_EQ(TLIBNetHostResolve(nullptr, addrs, 4, 0), 0);
    EXPECT_EQ(nmb.Calls().size(), 1u);
}

TEST_F(ResolveNetNs, ReachabilitySendsOneZeroByte)
{
    // Under the default action a SIGPIPE would end the whole test process, so the resetting peer
    // below also checks that the call raises none.
    signal(SIGPIPE, SIG_DFL);
    auto nmb = tarvtest::InstallStandIn(TARV_NET_NMBLOOKUP, "");
    const int listener = Bound(AF_INET, SOCK_STREAM, 0);
    const int port = PortOf(listener);
    EXPECT_EQ(TLIBNetIsConnected("127.0.0.1", port, 2), 1);
    const int peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    char got[8];
    ssize_t n = 0, total = 0;
    // The loop ends when read returns 0, that is, once the other end has closed its connection;
    // the call under test must therefore not leave its socket open.
    while ((n = read(peer, got + total, sizeof(got) - static_cast<size_t>(total))) > 0)
        total += n;
    EXPECT_EQ(total, 1);
    EXPECT_EQ(got[0], '\0');
    close(peer);
    EXPECT_TRUE(nmb.Calls().empty());

    // A connect that needs no wait is reachable too, and the peer is sent nothing.
    g_connectAtOnce = true;
    EXPECT_EQ(TLIBNetIsConnected("127.0.0.1", port, 2), 1);
    g_connectAtOnce = false;
    const int quiet = accept(listener, nullptr, nullptr);
    ASSERT_GE(quiet, 0);
    total = 0;
    while ((n = read(quiet, got + total, sizeof(got) - static_cast<size_t>(total))) > 0)
        total += n;
    EXPECT_EQ(total, 0);
    close(quiet);

    // A peer that resets at once: the byte meets the reset, and the process lives on.
    std::atomic<bool> stop{false};
    std::thread resetter([&] {
        while (!stop) {
            const int c = accept(listener, nullptr, nullptr);
            if (c < 0)
                continue;
            // Lingering for zero seconds makes close send a reset instead of an orderly end.
            const linger lin = {1, 0};
            setsockopt(c, SOL_SOCKET, SO_LINGER, &lin, sizeof(lin));
            close(c);
        }
    });
    // The reset may come before the wait ends (0) or after the byte was sent (1).
    for (int i = 0; i < 20; ++i)
        EXPECT_GE(TLIBNetIsConnected("127.0.0.1", port, 2), 0);
    // The order matters: stop is set first, shutdown then wakes the blocked accept with an error,
    // and the thread leaves its loop. The listener is closed only after the join, so the thread
    // never uses a descriptor number that has been given away.
    stop = true;
    shutdown(listener, SHUT_RDWR);
    resetter.join();
    close(listener);

    // Nothing listens any more.
    const size_t before = nmb.Calls().size();
    // A refused connect gives 0 and is followed by one lookup of the host, here with the plain
    // address as its argument.
    EXPECT_EQ(TLIBNetIsConnected("127.0.0.1", port, 2), 0);
    ASSERT_EQ(nmb.Calls().size(), before + 1);
    EXPECT_EQ(nmb.Calls().back().argv, (std::vector<std::string>{TARV_NET_NMBLOOKUP, "127.0.0.1"}));
    EXPECT_EQ(TLIBNetIsConnected(nullptr, port, 2), 0);
}

TEST_F(ResolveNetNs, APeerThatNeverAnswersCostsTheLimit)
{
    tarvtest::InstallStandIn(TARV_NET_NMBLOOKUP, "");
    // A full accept queue drops further connection requests unanswered.
    const int listener = Bound(AF_INET, SOCK_STREAM, 0, 0);
    const int port = PortOf(listener);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i) {
        // Non-blocking, because a connect whose request is dropped would otherwise hold up the
        // test itself. Nothing accepts these connections, so the queue stays full.
        const int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(c, reinterpret_cast<sockaddr *>(&to), sizeof(to));
        fillers.push_back(c);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(TLIBNetIsConnected("127.0.0.1", port, 1), 0);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The limit is 1 second. The lower bound shows that the call really waited, with a little
    // slack; the upper one is loose enough for a busy machine.
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 5.0);
    for (int c : fillers)
        close(c);
    close(listener);
}

}  // namespace

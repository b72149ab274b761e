// An event record must be exactly one 1,024-byte record on the log daemon's socket, made
// of the priority, the time, the category and "user:\ttext", cut and padded with NUL,
// whatever the user name and the strings that fill the event text hold.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tarv/ha.h"
#include "tarv/log.h"

namespace {

// The event texts: markers at the start, the end, doubled, unknown and next to at-signs,
// and one long enough that the record must be cut.
const std::vector<std::string> &Texts()
{
    static const std::vector<std::string> texts = {
        "@1 word", "@1-@1", "@@1", "@1@2@3@4 @5", "@4@3@2@1@", "plain text", "@", "x@1",
        "@0@9@a", std::string(1000, 'L') + "@2",
    };
    return texts;
}

// Builds the eight-digit hex key of text i, the same number that the test later passes as
// 0x12300000 + i: i = 9 gives "12300009". Two digits hold i only below 256.
std::string Key(size_t i) { return "123000" + std::string(1, "0123456789ABCDEF"[i / 16]) + "0123456789ABCDEF"[i % 16]; }

int Listener()
{
    // The static initializer runs once per process, so the texts file, the marks and the listening
    // socket are shared by every later input. The mkdir results are ignored because a directory
    // may already exist.
    static const int fd = [] {
        mkdir("/usr", 0755);
        mkdir("/usr/tarv", 0755);
        mkdir("/usr/tarv/tarvsdk", 0755);
        mkdir("/usr/tarv/tarvsdk/texts", 0755);
        mkdir("/usr/tarv/tarvsdk/texts/enu", 0755);
        std::string events = "[12300000]\n";
        for (size_t i = 0; i < Texts().size(); ++i)
            events += Key(i) + "=" + Texts()[i] + "\n";
        fuzz::WriteFile("/usr/tarv/tarvsdk/texts/enu/events", events);
        // Without the cluster the record goes to the local daemon only.
        unlink(TARV_HA_RUNNING_MARK);
        fuzz::WriteFile(TARV_HA_NOT_RUNNING_MARK, "");
        mkdir("/var", 0755);
        mkdir("/var/run", 0755);
        // bind fails on a path that already exists, so a socket file left by an earlier run has to
        // go first.
        unlink(TARV_LOG_SOCKET);
        const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        strcpy(addr.sun_path, TARV_LOG_SOCKET);
        // The backlog lets a connection complete before accept is called, which this single thread
        // needs: it logs first and accepts afterwards.
        fuzz::Check(s >= 0 && bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 && listen(s, 16) == 0,
                    "cannot listen on the log socket");
        return s;
    }();
    return fd;
}

// Replaces "@1" to "@4" in one pass, so a marker inside a filled-in string stays as text. Any
// other at-sign is copied alone: in "@@1" the first is kept and "@1" is then replaced.
std::string Fill(const std::string &text, const std::string s[4])
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '@' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '4') {
            out += s[text[i + 1] - '1'];
            i += 2;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// The type must be 0 to 8. Types 0 and 8 give an empty name, which leaves two spaces in a row
// between time and user.
const char *Category(int type)
{
    static const char *const names[] = {"", "System", "System", "Connection", "CurrentConnection",
                                        "Backup", "UsbCopy", "NetworkBackup", ""};
    return names[type];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8192)
        return 0;
    const int listener = Listener();
    // Control bytes, the user name, then the four strings.
    std::vector<std::string> parts = fuzz::Split(data, size, 6);
    // The strings are passed on as C strings, so the model must also end at the first NUL.
    for (std::string &p : parts)
        p.resize(strnlen(p.c_str(), p.size()));
    const std::string &ctl = parts[0];
    const int type = ctl.size() > 0 ? static_cast<unsigned char>(ctl[0]) % 9 : 1;
    // Levels 0 and 4 are drawn on purpose, to reach the refusal below.
    const int level = ctl.size() > 1 ? static_cast<unsigned char>(ctl[1]) % 5 : 1;
    const size_t which = ctl.size() > 2 ? static_cast<unsigned char>(ctl[2]) % Texts().size() : 0;
    setenv("USERNAME", parts[1].c_str(), 1);

    const int rc = TARVLogSet1(type, level, 0x12300000u + static_cast<unsigned>(which),
                               parts[2].c_str(), parts[3].c_str(), parts[4].c_str(), parts[5].c_str());
    // Return before accept, which would block if no connection had been made.
    if (level < 1 || level > 3) {
        fuzz::Check(rc == -1, "an event of an unknown level was logged");
        return 0;
    }
    fuzz::Check(rc == 0, "an event was not logged");
    const int c = accept(listener, nullptr, nullptr);
    fuzz::Check(c >= 0, "no connection for the event");
    std::string record;
    char buf[4096];
    ssize_t n;
    // A stream may deliver the record in pieces, so read until the peer closes its end.
    while ((n = read(c, buf, sizeof buf)) > 0)
        record.append(buf, static_cast<size_t>(n));
    close(c);
    fuzz::Check(record.size() == TARV_LOG_RECORD_SIZE, "the record is not 1,024 bytes");

    std::string s[4];
    for (int i = 0; i < 4; ++i)
        s[i] = parts[2 + i].empty() ? " " : parts[2 + i];
    // The expected name is cut to 255 bytes before it is compared with "root".
    std::string user = parts[1].substr(0, 255);
    if (user == "root")
        user = "SYSTEM";
    static const int kPriority[] = {0, 14, 12, 11};
    const std::string head = "<" + std::to_string(kPriority[level]) + ">";
    fuzz::Check(record.compare(0, head.size(), head) == 0, "wrong priority");
    // The time is taken from the record itself, so only its shape is checked, not its value.
    const std::string time = record.substr(head.size(), 19);
    for (size_t i = 0; i < time.size(); ++i)
        fuzz::Check(std::string("dddd-dd-ddTdd:dd:dd")[i] == 'd' ? isdigit(static_cast<unsigned char>(time[i])) != 0
                                                                   : time[i] == "dddd-dd-ddTdd:dd:dd"[i],
                    "the time is not a local time");
    std::string want = head + time + " " + Category(type) + " " + user + ":\t" + Fill(Texts()[which], s);
    // Cut or pad to 1,023 bytes, then add one more NUL, so that the last byte is NUL even in a cut
    // record. With "<14>", "System" and "SYSTEM" the text starts at byte 39, so the 1,000 letters
    // are cut and "@2" is never reached.
    want.resize(TARV_LOG_RECORD_SIZE - 1);
    want.resize(TARV_LOG_RECORD_SIZE);
    fuzz::Check(record == want, "the record differs from its event");
    return 0;
}

// The platform's eCryptfs tools, key-ring tool and notifier as stand-ins inside the sandbox.
// The three pass-phrase tools keep a key-file format of their own: a header line, the
// md5 sum of the wrapping pass phrase, and the key text. The mount tool bind-mounts the
// encryption folder on the share path, so that what is written to the share lands in the
// lower folder; "/bin/umount" drops "-fk" and runs the real umount.
#ifndef TARV_TESTS_SHARE_ENCRYPT_FIXTURE_H
#define TARV_TESTS_SHARE_ENCRYPT_FIXTURE_H

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tarv/share.h"
#include "tarv_test.h"

namespace enctest {

inline const char kWrap[] = "/usr/tarv/sbin/ecryptfs-wrap-passphrase";
inline const char kUnwrap[] = "/usr/tarv/sbin/ecryptfs-unwrap-passphrase";
inline const char kRewrap[] = "/usr/tarv/sbin/ecryptfs-rewrap-passphrase";
inline const char kMount[] = "/usr/tarv/sbin/mount.ecryptfs";
inline const char kKeyctl[] = "/usr/tarv/sbin/keyctl";
inline const char kUmount[] = "/bin/umount";
inline const char kNotify[] = "/usr/tarv/bin/tarvvxmnotify";
inline const char kRealUmount[] = "/usr/local/lib/umount.real";

// Shell text: the md5 sum of the text in the named variable.
inline std::string Sum(const std::string &var)
{
    return "$(printf %s \"$" + var + "\" | md5sum | cut -d' ' -f1)";
}

// The unwrap tool's body: the header line and the key text, only for the right pass phrase.
inline std::string UnwrapScript()
{
    return "pass=$(sed -n 1p \"$d/calls/$i/input\")\n"
           "[ \"$(sed -n 1p \"$1\")\" = tarvwrap ] || exit 1\n"
           "[ \"$(sed -n 2p \"$1\")\" = \"" + Sum("pass") + "\" ] || { echo 'wrong pass phrase'; exit 1; }\n"
           "printf 'Passphrase:\\n%s\\n' \"$(sed -n 3p \"$1\")\"\n"
           "exit 0\n";
}

// A stand-in whose calls count from the last Install.
class Tool {
public:
    explicit Tool(tarvtest::StandIn s) : s_(std::move(s)), base_(s_.Calls().size()) {}
    const std::string &path() const { return s_.path(); }
    void Answer(const std::string &out, int status = 0) const { s_.Answer(out, status); }
    void Script(const std::string &body) const { s_.Script(body); }
    std::vector<tarvtest::StandInCall> Calls() const
    {
        auto all = s_.Calls();
        return std::vector<tarvtest::StandInCall>(all.begin() + static_cast<long>(std::min(base_, all.size())),
                                                  all.end());
    }
    std::vector<std::string> CommandLines() const
    {
        auto all = s_.CommandLines();
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(base_, all.size())), all.end());
    }

private:
    tarvtest::StandIn s_;
    size_t base_;
};

struct Tools {
    Tool wrap, unwrap, rewrap, mount, keyctl, umount, notify;
};

inline Tools Install()
{
    tarvtest::MakeDirs("/usr/local/lib");
    struct stat st;
    if (stat(kRealUmount, &st) != 0)
        tarvtest::Run({"/bin/cp", "/usr/bin/umount", kRealUmount});
    Tools t{Tool(tarvtest::InstallStandIn(kWrap, "", 0, true)),   Tool(tarvtest::InstallStandIn(kUnwrap, "", 0, true)),
            Tool(tarvtest::InstallStandIn(kRewrap, "", 0, true)), Tool(tarvtest::InstallStandIn(kMount, "", 0, true)),
            Tool(tarvtest::InstallStandIn(kKeyctl)),              Tool(tarvtest::InstallStandIn(kUmount)),
            Tool(tarvtest::InstallStandIn(kNotify))};
    t.wrap.Script("key=$(sed -n 1p \"$d/calls/$i/input\"); pass=$(sed -n 2p \"$d/calls/$i/input\")\n"
                  "printf 'tarvwrap\\n%s\\n%s\\n' \"" + Sum("pass") + "\" \"$key\" > \"$1\" || exit 1\n"
                  "exit 0");
    t.unwrap.Script(UnwrapScript());
    t.rewrap.Script("old=$(sed -n 1p \"$d/calls/$i/input\"); new=$(sed -n 2p \"$d/calls/$i/input\")\n"
                    "[ \"$(sed -n 2p \"$1\")\" = \"" + Sum("old") + "\" ] || exit 1\n"
                    "key=$(sed -n 3p \"$1\")\n"
                    "printf 'tarvwrap\\n%s\\n%s\\n' \"" + Sum("new") + "\" \"$key\" > \"$1\" || exit 1\n"
                    "exit 0");
    t.mount.Script("/usr/bin/mount --bind \"$1\" \"$2\" || exit 1\nexit 0");
    t.umount.Script(std::string("[ \"$1\" = -fk ] && shift\nexec ") + kRealUmount + " \"$@\"");
    return t;
}

// A key file as the wrap tool writes it.
inline void WriteKeyFile(const std::string &path, const std::string &keyText, const std::string &wrapping)
{
    const auto r = tarvtest::Run({"/bin/sh", "-c", "printf %s \"$1\" | md5sum | cut -d' ' -f1", "sh", wrapping});
    tarvtest::WriteFile(path, "tarvwrap\n" + r.out + keyText + "\n", 0600);
}

inline std::string KeyText(const std::string &path)
{
    const std::string text = tarvtest::ReadFile(path);
    const size_t second = text.find('\n', text.find('\n') + 1);
    std::string key = text.substr(second + 1);
    if (!key.empty() && key.back() == '\n')
        key.pop_back();
    return key;
}

inline std::string Hash(const char *text)
{
    char buf[128] = "";
    ShareEncryptKeyHash(text, buf, sizeof buf);
    return buf;
}

inline TARVSHAREENCINFO Request(const char *name, int source, const char *pass = "")
{
    TARVSHAREENCINFO r;
    std::memset(&r, 0, sizeof r);
    std::strcpy(r.szShareName, name);
    std::strcpy(r.szPassphrase, pass);
    r.keySource = source;
    return r;
}

}  // namespace enctest

#endif

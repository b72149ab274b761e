/*
 * Checks the updater's steps that convert stored passwords, move or clean up configuration
 * sections and keep the SNMP community line in place. A test writes a small file at its real path,
 * runs a step and compares the text that results, so the process must be able to write under /etc
 * and /usr/tarv/etc and to mount. Helpers build the old scrambled form of a password and decrypt
 * the new form, so the comparison is with the plain text and not with fixed ciphertext. Steps are
 * often run twice to show that a converted file is left as it is.
 */
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tarv/crypt.h"
#include "tarv/encoding.h"
#include "tarv_test.h"
#include "updater/config_steps.h"
#include "updater/service_conf_paths.h"

namespace {

using tarvtest::Exists;
using tarvtest::MakeDirs;
using tarvtest::ReadFile;
using tarvtest::RemoveAll;
using tarvtest::SyslogClear;
using tarvtest::SyslogContains;
using tarvtest::WriteFile;

const char kInfo[] = "/etc/tarvinfo.conf";
const char kDdns[] = "/etc/ddns.conf";

// Makes writes to one file fail while the object lives, by mounting the file over itself and
// turning that mount read-only. Unlike cleared permission bits, this also stops a process running
// as root. The path is kept as a pointer, so the string must outlive the object.
struct ReadOnlyFile {
    explicit ReadOnlyFile(const char *path) : path_(path)
    {
        EXPECT_EQ(mount(path, path, nullptr, MS_BIND, nullptr), 0);
        // A plain bind mount takes over the flags of the mount it comes from, so read-only needs
        // this second, remounting call.
        EXPECT_EQ(mount("", path, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0);
    }
    // Unmounting uncovers the same file, so text read after the scope is what the step left on
    // disk.
    ~ReadOnlyFile() { umount(path_); }
    const char *path_;
};

std::string Scrambled(const std::string &plain)
{
    // The buffer has one byte more than the text, and cb tells the call how much room there is.
    std::vector<char> out(plain.size() + 1);
    int cb = static_cast<int>(out.size());
    EXPECT_EQ(TARVStrCrypt(plain.c_str(), out.data(), &cb), 0);
    // The length comes from the plain text, because a scrambled byte may be zero and a C string
    // would end there.
    return std::string(out.data(), plain.size());
}

// The old stored form: Base64 of every scrambled byte.
std::string OldForm(const std::string &plain)
{
    const std::string s = Scrambled(plain);
    return TARVEncodingBase64EncodeBuf(reinterpret_cast<const unsigned char *>(s.data()), static_cast<int>(s.size()));
}

// Returns a marker instead of passing on a null pointer, so a failed decryption shows up as a
// mismatch in the caller's comparison.
std::string Decrypt(const std::string &text)
{
    std::vector<char> plain(text.size() + 4, 0);
    if (TLIBCryptSzDecrypt(text.c_str(), plain.data(), static_cast<int>(plain.size())) == nullptr)
        return "<failed>";
    return plain.data();
}

// A password of the given length whose scrambled form has a zero byte at position at:
// the byte there runs through the values a stored text may hold.
std::string WithZeroAt(size_t length, size_t at)
{
    std::string p(length, 'a');
    for (int tries = 0; tries < 64; ++tries) {
        // Fills the password with letters from b to y, five apart and shifted by the try number:
        // the first try at length 8 gives bglqvchm. Other surroundings give the search a new
        // chance when no byte value works at the position.
        for (size_t i = 0; i < length; ++i)
            p[i] = static_cast<char>('b' + (tries + i * 5) % 24);
        // Zero is left out because the password is handed on as a C string. The quote, backslash
        // and white space skipped below could upset the quoted line the password is written into.
        for (int c = 1; c < 256; ++c) {
            if (c == '"' || c == '\\' || c == '\n' || c == '\r' || c == '\t' || c == ' ')
                continue;
            p[at] = static_cast<char>(c);
            if (Scrambled(p)[at] == '\0')
                return p;
        }
    }
    // ADD_FAILURE marks the test as failed but does not leave the function, so a string is still
    // returned.
    ADD_FAILURE() << "no password found";
    return p;
}

std::string ValueOf(const std::string &file, const std::string &key)
{
    const std::string text = ReadFile(file);
    const std::string tag = key + "=\"";
    // A match after a newline is preferred, and the added 1 steps over that newline. The fallback
    // finds a key at the very start of the file or behind a tab; the next check turns down a match
    // inside a longer key name.
    const size_t at = text.find("\n" + tag) != std::string::npos ? text.find("\n" + tag) + 1 : text.find(tag);
    if (at == std::string::npos || (at != 0 && text[at - 1] != '\n' && text[at - 1] != '\t'))
        return "<none>";
    const size_t start = at + tag.size();
    return text.substr(start, text.find('"', start) - start);
}

// ---- Stored passwords

TEST(PasswordSteps, ConvertedPasswordsDecryptToTheOriginal)
{
    MakeDirs("/usr/tarv/etc");
    // The zero byte stands first, in the middle and last, so code that measured the scrambled
    // bytes as a C string would lose 8, 4 or 1 of them.
    std::vector<std::string> mail = {WithZeroAt(8, 0), WithZeroAt(8, 4), WithZeroAt(8, 7), "simple"};
    std::vector<std::string> sms = mail;
    mail.push_back(std::string(3000, 'm'));  // longer than any fixed encoding buffer holds
    sms.push_back("");
    sms.push_back(std::string(300, 'q'));
    for (const std::string &password : mail) {
        SCOPED_TRACE("mail " + password.substr(0, 16));
        WriteFile(kInfo, "hostname=\"nas\"\neventpass=\"" + password + "\"\n");
        // The order matters: the first step replaces eventpass by eventpasscrypted in the old
        // form, and the second re-encrypts that value. The other way round, the value would end up
        // in the old form.
        ASSERT_EQ(UpdateEventPassCrypt(), 0);
        ASSERT_EQ(UpdateEventPassCryptSz(), 0);
        EXPECT_EQ(Decrypt(ValueOf(kInfo, "eventpasscrypted")), password);
        EXPECT_EQ(ReadFile(kInfo).find("eventpass="), std::string::npos);
        // On the second run the steps meet their own output; encrypting it once more would change
        // the file.
        const std::string once = ReadFile(kInfo);
        ASSERT_EQ(UpdateEventPassCrypt(), 0);
        ASSERT_EQ(UpdateEventPassCryptSz(), 0);
        EXPECT_EQ(ReadFile(kInfo), once);
    }
    for (const std::string &password : sms) {
        SCOPED_TRACE("sms " + password);
        // The SMS password starts out in the old form, so a single step converts it.
        WriteFile(UPDT_SMS_CONF, "[tarvsms]\nserver=\"clickatell\"\npasswd=\"" + OldForm(password) + "\"\n");
        ASSERT_EQ(UpdateSmsPasswdCryptSz(), 0);
        EXPECT_EQ(Decrypt(ValueOf(UPDT_SMS_CONF, "passwd")), password);
        const std::string once = ReadFile(UPDT_SMS_CONF);
        ASSERT_EQ(UpdateSmsPasswdCryptSz(), 0);
        EXPECT_EQ(ReadFile(UPDT_SMS_CONF), once);
    }
}

TEST(PasswordSteps, NothingToConvertOrUnreadable)
{
    MakeDirs("/usr/tarv/etc");
    // The star and the exclamation mark are outside the Base64 alphabet, so the value cannot be
    // decoded. The step has to report that and keep the file as it was.
    const std::string info = "hostname=\"nas\"\neventpasscrypted=\"not*base64!\"\n";
    WriteFile(kInfo, info);
    SyslogClear();
    EXPECT_EQ(UpdateEventPassCryptSz(), -1);
    EXPECT_TRUE(SyslogContains("TARVEncodingBase64Decode failed"));
    EXPECT_EQ(ReadFile(kInfo), info);

    WriteFile(kInfo, "hostname=\"nas\"\n");
    EXPECT_EQ(UpdateEventPassCrypt(), 0);
    EXPECT_EQ(UpdateEventPassCryptSz(), 0);
    EXPECT_EQ(ReadFile(kInfo), "hostname=\"nas\"\n");

    // This passwd key belongs to another section, so the step succeeds without touching it.
    WriteFile(UPDT_SMS_CONF, "[other]\npasswd=\"x\"\n");
    EXPECT_EQ(UpdateSmsPasswdCryptSz(), 0);
    EXPECT_EQ(ReadFile(UPDT_SMS_CONF), "[other]\npasswd=\"x\"\n");

    // A failed write keeps the plain key.
    WriteFile(kInfo, "eventpass=\"secret\"\n");
    SyslogClear();
    {
        ReadOnlyFile ro(kInfo);
        EXPECT_EQ(UpdateEventPassCrypt(), -1);
    }
    EXPECT_EQ(ReadFile(kInfo), "eventpass=\"secret\"\n");
    EXPECT_TRUE(SyslogContains("TLIBCFileSetKeyValue failed"));
    // The error line may name the call that failed but must not carry the password.
    EXPECT_FALSE(SyslogContains("secret"));
}

// The plain step keeps passwords of up to 4,094 bytes, whose old form is up to 5,460 bytes
// long; the encrypted form, as long as the old one, has 4,096 bytes of room. A password
// of 3,070 bytes or more cannot take it: the step fails with its line and keeps the old
// form, instead of reading the key as absent.
TEST(PasswordSteps, AnOldFormTooLongForTheEncryptedFormFailsWithItsLine)
{
    // Base64 makes 4 characters of every started group of 3 bytes: 3069 bytes give 4092, which
    // leaves room for a terminator in 4096; 3070 give 4096, which does not; 4094 give 5460.
    struct Case {
        size_t length;
        int result;
    } cases[] = {{3069, 0}, {3070, -1}, {4094, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        const std::string password(c.length, 'p');
        WriteFile(kInfo, "hostname=\"nas\"\neventpass=\"" + password + "\"\n");
        ASSERT_EQ(UpdateEventPassCrypt(), 0);
        const std::string old = ReadFile(kInfo);
        EXPECT_EQ(ValueOf(kInfo, "eventpasscrypted").size(), (c.length + 2) / 3 * 4);
        // Cleared after the first step, so the message looked for below comes from the second.
        SyslogClear();
        EXPECT_EQ(UpdateEventPassCryptSz(), c.result);
        if (c.result == 0) {
            EXPECT_EQ(Decrypt(ValueOf(kInfo, "eventpasscrypted")), password);
            continue;
        }
        EXPECT_TRUE(SyslogContains("TLIBCryptSzEncrypt failed"));
        EXPECT_EQ(ReadFile(kInfo), old);
    }
}

// The four sections are a name with a dot, a password without a user, a user without a password,
// and a 200-character password, which the step leaves plain while still returning 0.
TEST(PasswordSteps, DdnsPasswordsAreEncryptedOnce)
{
    const std::string longPass(200, 'L');
    WriteFile(kDdns, "[ProviderName.example]\n\tuser=u1\n\tpasswd=first\n"
                     "[B]\n\tpasswd=second\n"
                     "[C]\n\tuser=u3\n"
                     "[D]\n\tpasswd=" + longPass + "\n");
    EXPECT_EQ(UpdateDDNSPasswdCrypt(), 0);
    const std::string once = ReadFile(kDdns);
    // Cuts a section out from its header through the newline before the next header, or to the end
    // of the file for the last one.
    auto section = [&](const std::string &name) {
        const size_t at = once.find("[" + name + "]\n");
        EXPECT_NE(at, std::string::npos) << name;
        const size_t end = once.find("\n[", at + 1);
        return once.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
    };
    // The 8 skips the tab and passwd=. With the equals sign in the search text, passwdcrypted is
    // not taken for the password.
    auto passwd = [&](const std::string &body) {
        const size_t at = body.find("\tpasswd=");
        return at == std::string::npos ? std::string("<none>") : body.substr(at + 8, body.find('\n', at) - at - 8);
    };
    for (const auto &[name, plain] : std::vector<std::pair<std::string, std::string>>{
             {"ProviderName.example", "first"}, {"B", "second"}}) {
        SCOPED_TRACE(name);
        const std::string body = section(name);
        EXPECT_EQ(Decrypt(passwd(body)), plain);
        EXPECT_NE(body.find("\tpasswdcrypted=yes\n"), std::string::npos);
    }
    EXPECT_NE(section("ProviderName.example").find("\tuser=u1\n"), std::string::npos);
    EXPECT_EQ(section("C"), "[C]\n\tuser=u3\n");
    EXPECT_EQ(section("D"), "[D]\n\tpasswd=" + longPass + "\n");

    EXPECT_EQ(UpdateDDNSPasswdCrypt(), 0);
    EXPECT_EQ(ReadFile(kDdns), once);
}

// ---- Sections

TEST(SectionSteps, HeartbeatOnlyForAFilledSection)
{
    WriteFile(kDdns, "[Tarvonix]\n\tuser=u\n[Other]\n\tuser=v\n");
    EXPECT_EQ(UpdateDDNSConfHeartbeat(), 0);
    const std::string after = ReadFile(kDdns);
    EXPECT_EQ(after.substr(after.find("[Other]")), "[Other]\n\tuser=v\n");
    EXPECT_NE(after.find("\tenable_heartbeat=yes\n"), std::string::npos);
    // The position matters as well: a key placed behind the next header would belong to that
    // section.
    EXPECT_LT(after.find("\tenable_heartbeat=yes\n"), after.find("[Other]"));
    EXPECT_NE(after.find("\tuser=u\n"), std::string::npos);
    // A header without keys, or no such section, must leave the file byte for byte as it was.
    for (const char *text : {"[Tarvonix]\n[Other]\n\tuser=v\n", "[Other]\n\tuser=v\n"}) {
        WriteFile(kDdns, text);
        EXPECT_EQ(UpdateDDNSConfHeartbeat(), 0);
        EXPECT_EQ(ReadFile(kDdns), text);
    }
}

// Moving the section changes both its header and its provider value. If the new section already
// holds keys, both sections stay, so neither set of settings is lost.
TEST(SectionSteps, DnsPodMovesToItsNewName)
{
    struct Case {
        const char *name;
        std::string before;
        std::string after;  // empty: unchanged
    } cases[] = {
        {"old section alone", "[DNSPod.com]\n\tprovider=DNSPod.com\n\tuser=u\n",
         "\n[DNSPod.cn]\n\tprovider=DNSPod.cn\n\tuser=u\n"},
        {"both filled", "[DNSPod.cn]\n\tuser=n\n[DNSPod.com]\n\tuser=o\n", ""},
        {"an empty new header", "[DNSPod.cn]\n[DNSPod.com]\n\tprovider=DNSPod.com\n\tuser=u\n",
         "[DNSPod.cn]\n\tprovider=DNSPod.cn\n\tuser=u\n"},
        {"neither", "[Other]\n\tuser=x\n", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(kDdns, c.before);
        EXPECT_EQ(UpdateDDNSConfDNSPod(), 0);
        const std::string after = ReadFile(kDdns);
        if (c.after.empty()) {
            EXPECT_EQ(after, c.before);
            continue;
        }
        EXPECT_EQ(after.find("[DNSPod.com]"), std::string::npos);
        const size_t at = after.find("[DNSPod.cn]\n");
        ASSERT_NE(at, std::string::npos) << "[" << after << "]" << ::testing::PrintToString(tarvtest::SyslogMessages());
        const std::string body = after.substr(at);
        EXPECT_NE(body.find("\tprovider=DNSPod.cn\n"), std::string::npos) << after;
        EXPECT_NE(body.find("\tuser=u\n"), std::string::npos) << after;
        EXPECT_EQ(UpdateDDNSConfDNSPod(), 0);
        EXPECT_EQ(ReadFile(kDdns), after);
    }

    const std::string before = "[DNSPod.com]\n\tuser=u\n";
    WriteFile(kDdns, before);
    {
        // The step returns 0 even though it cannot write here, so the unchanged file is what shows
        // that the old section survived.
        ReadOnlyFile ro(kDdns);
        EXPECT_EQ(UpdateDDNSConfDNSPod(), 0);
    }
    EXPECT_EQ(ReadFile(kDdns), before);
}

TEST(SectionSteps, OrangeUsersMoveToTheDefaultProvider)
{
    MakeDirs("/usr/tarv/etc");
    WriteFile(UPDT_SMS_CONF, "[tarvsms]\n\tserver=\"Orange\"\n\tuser=\"me\"\n\tpasswd=\"pw\"\n[Orange]\n\turl=\"x\"\n");
    EXPECT_EQ(UpdateSmsConfOrange(), 0);
    const std::string after = ReadFile(UPDT_SMS_CONF);
    EXPECT_EQ(after.find("[Orange]"), std::string::npos);
    for (const char *line : {"\tsms_enable=\"no\"\n", "\tserver=\"clickatell\"\n", "\tuser=\"\"\n", "\tpasswd=\"\"\n"})
        EXPECT_NE(after.find(line), std::string::npos) << line << after;
    EXPECT_EQ(UpdateSmsConfOrange(), 0);
    EXPECT_EQ(ReadFile(UPDT_SMS_CONF), after);

    // Orange2 must not be taken for Orange: the user and server stay, and just the [Orange]
    // section goes.
    const std::string orange2 = "[tarvsms]\n\tserver=\"Orange2\"\n\tuser=\"me\"\n";
    WriteFile(UPDT_SMS_CONF, orange2 + "[Orange]\n\turl=\"x\"\n");
    EXPECT_EQ(UpdateSmsConfOrange(), 0);
    EXPECT_EQ(ReadFile(UPDT_SMS_CONF), orange2);

    WriteFile(UPDT_SMS_CONF, "[tarvsms]\n\tuser=\"me\"\n");
    SyslogClear();
    EXPECT_EQ(UpdateSmsConfOrange(), -1);
    // The message is matched up to the start of the hexadecimal error code, so the test does not
    // depend on its value.
    EXPECT_TRUE(SyslogContains("Failed to get section value [server] from tarvsms in /usr/tarv/etc/tarvsms.conf[0x"));
}

// ---- SNMP

TEST(SnmpdCommunity, LineForRequestsFromTheSystem)
{
    MakeDirs("/usr/tarv/etc");
    unsetenv(UPDT_SNMP_COMMUNITY_SETTING);
    // With runsnmpd set to yes the existing text is kept and the line is added after a blank one;
    // with no, further down, the file is reduced to the line alone.
    WriteFile(kInfo, "runsnmpd=\"yes\"\n");
    WriteFile(UPDT_SNMPD_CONF, "syslocation x\n", 0640);
    EXPECT_EQ(UpdateSnmpdCommunity(), 0);
    EXPECT_EQ(ReadFile(UPDT_SNMPD_CONF), "syslocation x\n\nrocommunity pelk localhost\n");
    EXPECT_EQ(UpdateSnmpdCommunity(), 0);
    EXPECT_EQ(ReadFile(UPDT_SNMPD_CONF), "syslocation x\n\nrocommunity pelk localhost\n");
    struct stat st{};
    ASSERT_EQ(stat(UPDT_SNMPD_CONF, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    WriteFile(kInfo, "runsnmpd=\"no\"\n");
    EXPECT_EQ(UpdateSnmpdCommunity(), 0);
    EXPECT_EQ(ReadFile(UPDT_SNMPD_CONF), "rocommunity pelk localhost\n");

    setenv(UPDT_SNMP_COMMUNITY_SETTING, "zq9", 1);
    // With no file to take a mode from, the step creates one that its owner alone can read, since
    // the community string works like a password.
    unlink(UPDT_SNMPD_CONF);
    SyslogClear();
    EXPECT_EQ(UpdateSnmpdCommunity(), 0);
    EXPECT_EQ(ReadFile(UPDT_SNMPD_CONF), "rocommunity zq9 localhost\n");
    ASSERT_EQ(stat(UPDT_SNMPD_CONF, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_FALSE(SyslogContains("zq9"));

    // White space would split the community into several words, or start a new line in snmpd.conf,
    // so the step refuses it and keeps the earlier file.
    for (const char *bad : {"two words", "tab\tword", "new\nline"}) {
        setenv(UPDT_SNMP_COMMUNITY_SETTING, bad, 1);
        EXPECT_EQ(UpdateSnmpdCommunity(), -1) << bad;
        EXPECT_EQ(ReadFile(UPDT_SNMPD_CONF), "rocommunity zq9 localhost\n");
    }
    unsetenv(UPDT_SNMP_COMMUNITY_SETTING);

    RemoveAll(UPDT_SNMPD_CONF);
    // A directory in place of the file makes opening it for writing fail, even for root.
    MakeDirs(UPDT_SNMPD_CONF);
    SyslogClear();
    EXPECT_EQ(UpdateSnmpdCommunity(), -1);
    EXPECT_TRUE(SyslogContains("fail to open [/usr/tarv/etc/snmpd.conf]! errno="));
}

}  // namespace

#define TARV_SOURCE_NAME "updater_lib"

#include <syslog.h>

#include <cstring>

#include "tarv/crypt.h"
#include "tarv/ddns.h"
#include "tarv/file.h"
#include "tarv/hash.h"
#include "updater/config_steps.h"

namespace {

constexpr int kPassSize = 173;
constexpr char kLineFormat[] = "\t%s=%s\n";
// Set with the encrypted password in the same rewrite. The step runs again on later
// upgrades, and an encrypted password looks like a plain one that happens to be Base64.
constexpr char kMark[] = "passwdcrypted";

void ConvertSection(const char *name)
{
    TLIBSZHASH *pairs = TLIBCSzHashAlloc(1024);
    if (pairs == nullptr)
        return;
    const char *mark = nullptr;
    const char *plain = nullptr;
    char encrypted[kPassSize] = {0};
    if (TLIBCFileGetSection(TARV_DDNS_CONF, name, &pairs) > 0 && (mark = TLIBCSzHashGetValue(pairs, kMark), true) &&
        (mark == nullptr || strcmp(mark, "yes") != 0) && (plain = TLIBCSzHashGetValue(pairs, "passwd")) != nullptr &&
        strlen(plain) < static_cast<size_t>(kPassSize) &&
        TLIBCryptSzEncrypt(plain, encrypted, sizeof(encrypted)) != nullptr &&
        TLIBCSzHashSetValue(&pairs, "passwd", encrypted) >= 0 && TLIBCSzHashSetValue(&pairs, kMark, "yes") >= 0)
        TLIBCFileSetSection(TARV_DDNS_CONF, name, nullptr, pairs, kLineFormat);  // a failure is skipped
    explicit_bzero(encrypted, sizeof(encrypted));
    TLIBCSzHashFree(pairs);
}

}  // namespace

// Build 3798 stopped keeping the DDNS providers' passwords in plain text.
int UpdateDDNSPasswdCrypt(void)
{
    TARV_DDNS_SECTION *head = nullptr;
    if (TARVDDNSEnumSection(TARV_DDNS_CONF, &head) <= 0 || head == nullptr)
        return 0;
    for (const TARV_DDNS_SECTION *s = head; s != nullptr; s = s->next)
        ConvertSection(s->name);
    TARVDDNSSectionListFree(head);
    return 0;
}

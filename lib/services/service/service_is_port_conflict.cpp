/*
 * Checks whether requested ports clash with port forwarding rules, firewall services, the system's
 * own ports or ports in use, leaving out services the caller wants skipped. The entry point splits
 * its texts into words and runs the checks its flags select. The first two compare port texts
 * through PortConflictStrCheck and add each overlap to a shared conflict list; the system check
 * then merges its own finds into that list and replaces it, and the check of ports in use gives a
 * yes or no without listing ports. Helpers return 1 for a conflict, 0 for none and -1 for failure.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/guard.h"
#include "common/log.h"
#include "tarv/conf.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/firewall.h"
#include "tarv/hash.h"
#include "tarv/net.h"
#include "tarv/service.h"
#include "tarv/str.h"
#include "tarv/list.h"

namespace {

using Words = std::vector<std::string>;

// The kinds are also masked against a service's protocol bits in PortConflictSkipServiceClear, so
// they must stay separate bits that agree with that field.
constexpr int kTcpKind = 1;
constexpr int kUdpKind = 2;

bool Contains(const Words &words, const std::string &word)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

std::string Trimmed(const std::string &text)
{
    const size_t begin = text.find_first_not_of(" \t\r\n");
    // Blank text has no first character to keep and gives an empty string, which CommaFields then
    // drops.
    if (begin == std::string::npos)
        return {};
    const size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// The comma fields of a text, trimmed, empty ones left out.
Words CommaFields(const std::string &text)
{
    Words out;
    size_t start = 0;
    // The bound includes the text's size, so the end of the text is reached as a last, possibly
    // empty field. " 80, ,443" gives "80" and "443".
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        std::string field = Trimmed(text.substr(start, end - start));
        if (!field.empty())
            out.push_back(std::move(field));
        start = end + 1;
    }
    return out;
}

bool ValidPort(const std::string &text, int &port)
{
    // The check comes before atoi, which cannot report bad text itself. On false, port keeps its
    // old value.
    if (TLIBServiceConfPortIsValid(text.c_str()) != 1)
        return false;
    port = atoi(text.c_str());
    return true;
}

// A field of one port or of two joined by sep, read as [lo, hi] (smaller first). Each
// number must be a port as it stands: "80 - 90" is no range.
bool ParseField(const std::string &field, const char *sep, int &lo, int &hi, bool &isRange)
{
    // With ":" as separator, "8010:8000" gives lo 8000, hi 8010 and isRange true, while "80" gives
    // 80 for both and isRange false.
    const size_t at = field.find(sep);
    if (at == std::string::npos) {
        isRange = false;
        if (!ValidPort(field, lo))
            return false;
        hi = lo;
        return true;
    }
    isRange = true;
    const size_t after = at + strlen(sep);
    // A separator at either end, as in ":80" or "80:", leaves one number missing and is refused.
    if (at == 0 || after >= field.size())
        return false;
    int a = 0, b = 0;
    if (!ValidPort(field.substr(0, at), a) || !ValidPort(field.substr(after), b))
        return false;
    lo = std::min(a, b);
    hi = std::max(a, b);
    return true;
}

// Splits a text with TLIBCStrTok at blanks and commas.
bool SplitWords(const char *text, Words &out)
{
    tarv::ListOwner list{TLIBCSzListAlloc(1024)};
    if (list.p == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        TARV_LOG(LOG_ERR, "Failed to TLIBCSzListAlloc" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return false;
    }
    // An empty text skips the tokenizer and leaves out empty, which is a valid outcome for a
    // caller with nothing to skip.
    if (text[0] != '\0' && TLIBCStrTok(text, " ,", list.addr()) < 0) {
        TARV_LOG(LOG_ERR, "Failed to skiped services into list!");
        return false;
    }
    for (int i = 0; i < list.p->nItem; ++i) {
        const char *word = TLIBCSzListGet(list.p, i);
        if (word != nullptr && word[0] != '\0')
            out.emplace_back(word);
    }
    return true;
}

// Adds one found overlap to the list, marked for both protocols because the text comparisons do
// not carry one. A single port leaves last at 0; a range sets both ends.
int AddConflict(int first, int last, TARV_SERVICE_CONF_PORT **list)
{
    TARV_SERVICE_CONF_PORT item{};
    item.direction = TARV_SERVICE_PORT_SRC;
    item.protocol = TARV_SERVICE_PROTO_TCP | TARV_SERVICE_PROTO_UDP;
    item.first = first;
    if (first != last) {
        item.kind = TARV_SERVICE_PORT_RANGE;
        item.last = last;
    }
    return TLIBServiceComposePortInfo(&item, list) < 0 ? -1 : 0;
}


// Two ordered ranges overlap when the upper end of one lies in the other. For 80 to 90 against 85
// to 100, the end 100 is outside the first, but 90 lies within 85 to 100, so the answer is 1. Both
// ranges must be given low to high.
int PortConflictRangeOverlap(int a, int b, int c, int d)
{
    return (a <= d && d <= b) || (c <= b && b <= d) ? 1 : 0;
}

// Both ends count as inside. A hit adds the port itself, not the range around it, and returns 1 so
// that callers can combine the answers with |=.
int PortConflictAddIfInRange(int first, int last, int port, TARV_SERVICE_CONF_PORT **list)
{
    if (first < 0 || last < 0 || port < 0 || list == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    if (port < first || port > last)
        return 0;
    return AddConflict(port, port, list) < 0 ? -1 : 1;
}

// Compares one requested port or range with each field of a comma separated text. A last of -1
// marks first as a single port; otherwise last must not be below first. Hits are added as they are
// found, so a bad later field returns -1 with earlier hits already in the list.
int PortConflictRangeCheckStr(int first, int last, const char *other, const char *sep,
                              TARV_SERVICE_CONF_PORT **list)
{
    if (first < 0 || last < -1 || other == nullptr || sep == nullptr || list == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    const bool single = last == -1;
    if (!single && last < first) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        TARV_LOG(LOG_ERR, "begin port %d larger than end port %d!" TLIBC_ERR_FMT, first, last, TLIBC_ERR_ARGS);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        int added = 0;
        for (const std::string &field : CommaFields(other)) {
            int lo = 0, hi = 0;
            bool isRange = false;
            if (!ParseField(field, sep, lo, hi, isRange)) {
                TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
                return -1;
            }
            int ret = 0;
            if (single) {
                // A single request is looked up in the field, which may itself be one port with lo
                // equal to hi. Port 5000 against "4990-5010" adds 5000.
                ret = PortConflictAddIfInRange(lo, hi, first, list);
            } else if (!isRange) {
                // Here the roles are turned round: the field's one port is looked up in the
                // requested range.
                ret = PortConflictAddIfInRange(first, last, lo, list);
            } else if (PortConflictRangeOverlap(lo, hi, first, last)) {
                // Just the shared part is added: 5000 to 5010 against "5005-5020" adds 5005 to
                // 5010.
                ret = AddConflict(std::max(lo, first), std::min(hi, last), list) < 0 ? -1 : 1;
            }
            if (ret < 0)
                return -1;
            added |= ret;
        }
        return added;
    });
}

// Applies PortConflictRangeCheckStr to each requested field. The two sides have their own
// separators, since callers write ranges as "8000:8010" while stored ones read "8000-8010". The
// list pointer is checked in the inner call, once there is a field to compare.
int PortConflictStrCheck(const char *requested, const char *other, const char *reqSep, const char *otherSep,
                         TARV_SERVICE_CONF_PORT **list)
{
    if (requested == nullptr || other == nullptr || reqSep == nullptr || otherSep == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        int overlap = 0;
        for (const std::string &field : CommaFields(Trimmed(requested))) {
            int lo = 0, hi = 0;
            bool isRange = false;
            if (!ParseField(field, reqSep, lo, hi, isRange)) {
                TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
                return -1;
            }
            // A requested range keeps its range form even when both ends are equal; -1 is passed
            // just for a field without a separator.
            const int ret = PortConflictRangeCheckStr(lo, isRange ? hi : -1, other, otherSep, list);
            if (ret < 0)
                return -1;
            overlap |= ret;
        }
        return overlap;
    });
}

// Sets the entries within the range to 0, which PortConflictUsedCheck reads as no port. The array
// keeps its length and order, so it can be cleared again for the next skipped service.
int PortConflictArrayClearRange(int first, int last, int *array, int count)
{
    if (array == nullptr)
        return -1;
    if (first > last)
        std::swap(first, last);
    for (int i = 0; i < count; ++i)
        if (array[i] >= first && array[i] <= last)
            array[i] = 0;
    return 0;
}

// Clears the destination ports of one service. "137-139" clears 137 to 139, and "80" has no dash,
// so both ends are 80. A service without a port list clears nothing and still returns 0.
int PortConflictArrayClearService(const TARV_FW_SERVICE *service, int *array, int count)
{
    if (service == nullptr || array == nullptr)
        return -1;
    const TLIBSZLIST *ports = service->dst.ports;
    for (int i = 0; ports != nullptr && i < ports->nItem; ++i) {
        const char *text = TLIBCSzListGet(const_cast<TLIBSZLIST *>(ports), i);
        if (text == nullptr)
            continue;
        const char *dash = strchr(text, '-');
        const int lo = atoi(text);
        const int hi = dash != nullptr ? atoi(dash + 1) : lo;
        // A stored range may be written high to low.
        PortConflictArrayClearRange(lo, hi, array, count);
    }
    return 0;
}

int PortConflictVHostCheck(const char *id, const char *kindName, const char *file, int first, int last, int *array,
                           int count)
{
    // The id "http_extra" counts as an owner of the plain HTTP virtual hosts too. For an owner,
    // the ports those hosts listen on are taken out of the array below.
    const bool owned = strcmp(id, kindName) == 0 || (strcmp(id, "http_extra") == 0 && strcmp(kindName, "http") == 0);
    char value[16] = "";
    int maxVHost = 30;
    if (TLIBCFileGetKeyValue(TLIB_INFO_CONF, "maxvhost", value, sizeof(value), 0) > 0 && strlen(value) > 0)
        maxVHost = atoi(value);
    // The number sizes the allocation, so it is held to 1 to 100. A missing or empty key keeps 30,
    // while a value without digits reads as 0 and is refused.
    if (maxVHost < 1 || maxVHost > 100) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        TARV_LOG(LOG_ERR, "wrong max vhost num: %d", maxVHost);
        return -1;
    }
    auto *listen = static_cast<int *>(calloc(static_cast<size_t>(maxVHost), sizeof(int)));
    if (listen == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        TARV_LOG(LOG_ERR, "out of memory!!");
        return -1;
    }
    tarv::MallocPtr<int> listenOwner(listen);
    const int n = TARVVHostPortGet(file, listen, maxVHost);
    if (n < 0) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        TARV_LOG(LOG_ERR, "TARVVHostPortGet() failed!! file[%s]", file);
        return -1;
    }
    for (int i = 0; i < n; ++i) {
        if (owned) {
            for (int j = 0; j < count; ++j)
                if (array[j] == listen[i])
                    array[j] = 0;
        } else if (listen[i] >= first && listen[i] <= last) {
            return 1;
        }
    }
    return 0;
}

// Takes the ports of the skipped services out of the array of used ports, so that they do not
// count against the caller. Each id is tried against both virtual host files and then against the
// firewall's services. A virtual host conflict returns 1 at once; 0 means the array is ready to be
// scanned.
int PortConflictSkipServiceClear(const Words &skip, TARV_FW_SERVICE *services, int *array, int count, int first,
                                 int last, int kind)
{
    if (services == nullptr || array == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        TARV_LOG(LOG_ERR, "Invalid Argument!!" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    for (const std::string &id : skip) {
        const int http = PortConflictVHostCheck(id.c_str(), "http", TARV_VHOST_CONF_HTTP, first, last, array, count);
        const int https =
            PortConflictVHostCheck(id.c_str(), "https", TARV_VHOST_CONF_HTTPS, first, last, array, count);
        if (http < 0 || https < 0)
            return -1;
        if (http == 1 || https == 1)
            return 1;
        const TARV_FW_SERVICE *service = TARVFirewallServiceFind(services, id.c_str());
        // A service is cleared just for the protocol under test: one that uses UDP alone leaves
        // its port numbers in the TCP array.
        if (service != nullptr && (service->dst.protocol & kind) != 0 && service->dst.ports != nullptr)
            PortConflictArrayClearService(service, array, count);
    }
    return 0;
}

int PortConflictUsedPortsGet(int **pArray, int *pCount, int first, int last, int kind)
{
    // One slot for each port of the range, so 8000 to 8010 needs 11. The caller must pass first no
    // larger than last, or the size is wrong.
    const size_t n = static_cast<size_t>(last - first + 1);
    auto *array = static_cast<int *>(calloc(n, sizeof(int)));
    if (array == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
        TARV_LOG(LOG_ERR, "out of memory!!");
        return -1;
    }
    // The count goes in as the array's size and comes back as the number of entries to look at. On
    // success the caller owns the array.
    int count = static_cast<int>(n);
    if (TLIBNetGetPortUsedInRange(array, &count, first, last, kind == kTcpKind ? 1 : 2) < 0)
        count = 0;
    *pArray = array;
    *pCount = count;
    return 0;
}

// Asks for each requested item and protocol which ports are in use, clears those of the skipped
// services and reports a conflict when anything is left. It works on the split words, not the
// joined text, and stops at the first conflict because it has no list to complete.
int PortConflictUsedCheck(const Words &skip, const Words &ports, const Words &protocols)
{
    tarv::FirewallServiceListOwner services;
    if (TARVFirewallServiceEnum(tarv::Addr(services)) < 0) {
        TLIBC_ERR_SET(TLIB_ERR_SERVICE_ENUM);
        TARV_LOG(LOG_ERR, "Failed to enumerate services" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    for (const std::string &item : ports) {
        const size_t colon = item.find(':');
        // atoi stops at the colon, so "8000:8010" gives 8000 here and 8010 from the text after it.
        int first = atoi(item.c_str());
        int last = colon != std::string::npos ? atoi(item.c_str() + colon + 1) : first;
        // An item without digits, such as "abc", reads as 0 at both ends and is refused.
        if (first == 0 && last == 0) {
            TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
            TARV_LOG(LOG_ERR, "Invalid Argument!!" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
            return -1;
        }
        // Ordered before PortConflictUsedPortsGet computes its array size from last - first + 1.
        if (first > last)
            std::swap(first, last);
        for (int kind : {kTcpKind, kUdpKind}) {
            if (!Contains(protocols, kind == kTcpKind ? "tcp" : "udp"))
                continue;
            int *array = nullptr;
            int count = 0;
            if (PortConflictUsedPortsGet(&array, &count, first, last, kind) < 0)
                return -1;
            tarv::MallocPtr<int> owner(array);
            const int ret = PortConflictSkipServiceClear(skip, services.get(), array, count, first, last, kind);
            // Passes on both a failure and a conflict found among the virtual hosts; 0 alone goes
            // on to the scan.
            if (ret != 0)
                return ret;
            for (int i = 0; i < count; ++i)
                if (array[i] != 0)
                    return 1;
        }
    }
    return 0;
}

// Adds the port stored under a configuration key to a range list. The two passive FTP keys belong
// together: either one reads both and adds a single range, so the table below needs to name just
// one of them.
int GetServicePort(const char *key, TLIB_PORT_RANGE *list)
{
    if (key == nullptr || list == nullptr) {
        TARV_LOG(LOG_ERR, "Bad parameters.");
        return -1;
    }
    const bool passive = strcmp(key, "ftplowport") == 0 || strcmp(key, "ftphighport") == 0;
    char low[1024] = "";
    char high[1024] = "";
    const char *first = passive ? "ftplowport" : key;
    if (TLIBCFileGetKeyValue(TLIB_INFO_CONF, first, low, sizeof(low), 0) < 0) {
        TARV_LOG(LOG_ERR, "Failed to get [%s] info from [%s].", first, TLIB_INFO_CONF);
        return -1;
    }
    if (passive && TLIBCFileGetKeyValue(TLIB_INFO_CONF, "ftphighport", high, sizeof(high), 0) < 0) {
        TARV_LOG(LOG_ERR, "Failed to get [%s] info from [%s].", "ftphighport", TLIB_INFO_CONF);
        return -1;
    }
    // An empty value adds no port and is no failure; for the passive pair it is the high end that
    // decides.
    if ((passive ? high : low)[0] == '\0')
        return 0;
    int a = 0, b = 0;
    if (!ValidPort(low, a) || (passive && !ValidPort(high, b)))
        return -1;
    TARV_SERVICE_CONF_PORT item{};
    item.first = a;
    if (passive) {
        // A stored passive range may be written high to low; the range list wants it ordered.
        item.first = std::min(a, b);
        item.last = std::max(a, b);
        item.kind = item.first != item.last ? TARV_SERVICE_PORT_RANGE : TARV_SERVICE_PORT_SINGLE;
    }
    if (TLIBPortRangeAdd(list, &item) < 0) {
        TARV_LOG(LOG_ERR, "Failed to TLIBPortRangeAdd().");
        return -1;
    }
    return 0;
}


// A row ties a configuration key to the service ids that may claim it; an unused id slot is null.
struct SystemPortRow {
    const char *ids[2];
    const char *key;
};

// The system's own configurable ports and the service ids that own them.
const SystemPortRow kSystemPorts[] = {
    {{"ftp", nullptr}, "ftpport"},
    {{"ftp", nullptr}, "ftplowport"},
    {{"http_extra", "http"}, "httpport"},
    {{"xvm", nullptr}, "admin_port"},
    {{"xvm_https", nullptr}, "secure_admin_port"},
    {{"webdav_http", nullptr}, "WebDavPort"},
    {{"webdavs_https", nullptr}, "secure_WebDavPort"},
    {{"syslog_server", nullptr}, "syslogport"},
};


// Collects the system ports that count against the request. Skipping any one of a row's ids leaves
// the row out, so either "http_extra" or "http" drops httpport. One unreadable port fails the
// whole collection, since a partial list could hide a conflict.
int GetAllNonSkipServicePort(const Words &skip, TLIB_PORT_RANGE *list)
{
    for (const SystemPortRow &row : kSystemPorts) {
        bool skipped = false;
        for (const char *id : row.ids)
            skipped = skipped || (id != nullptr && Contains(skip, id));
        if (skipped)
            continue;
        if (GetServicePort(row.key, list) < 0) {
            TARV_LOG(LOG_ERR, "Failed to GetServicePort(), service = [%s]", row.key);
            return -1;
        }
    }
    return 0;
}


// Compares the request with the stored port forwarding rules, one section for each rule. Without a
// rule file there is nothing to clash with and the answer is 0. A rule that cannot be read or
// lacks one of its fields fails the check instead of being passed over.
int ForwardRulesCheck(const Words &skip, const std::string &ports, TARV_SERVICE_CONF_PORT **conflicts)
{
    const char *path = TLIBPortForwardRuleConfPathGet();
    if (TLIBCFileExist(path) != 1)
        return 0;
    tarv::ListOwner sections{TLIBCSzListAlloc(1024)};
    if (sections.p == nullptr || TLIBCFileEnumSection(path, sections.addr()) < 0) {
        TARV_LOG(LOG_ERR, "Failed to TLIBCFileEnumSection" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    int conflict = 0;
    for (int i = 0; i < sections.p->nItem; ++i) {
        const char *name = TLIBCSzListGet(sections.p, i);
        // A fresh hash for each section, so no value of the previous rule can stand in for a
        // missing one.
        tarv::HashOwner hash{TLIBCSzHashAlloc(1024)};
        if (hash.p == nullptr) {
            TARV_LOG(LOG_ERR, "Failed to alloc memory");
            return -1;
        }
        if (name == nullptr || TLIBCFileGetSection(path, name, hash.addr()) <= 0) {
            TARV_LOG(LOG_ERR, "Section not found or failed to get section(%s) from %s", name != nullptr ? name : "",
                     path);
            return -1;
        }
        // A rule without a service id cannot be skipped and is compared.
        const char *serviceId = TLIBCSzHashGetValue(hash.p, "service_id");
        if (serviceId != nullptr && Contains(skip, serviceId))
            continue;
        const char *protocol = TLIBCSzHashGetValue(hash.p, "protocol name");
        const char *sPort = TLIBCSzHashGetValue(hash.p, "s_port");
        const char *rPort = TLIBCSzHashGetValue(hash.p, "r_port");
        if (protocol == nullptr || sPort == nullptr || rPort == nullptr)
            return -1;
        // Both port fields of the rule are compared, and an overlap with either makes a conflict.
        for (const char *other : {sPort, rPort}) {
            const int ret = PortConflictStrCheck(ports.c_str(), other, ":", "-", conflicts);
            if (ret < 0)
                return -1;
            conflict |= ret;
        }
    }
    return conflict;
}

// Compares the request with the destination ports of the firewall's services. Services the caller
// skips, those sharing no protocol with the request and those without ports are passed over; each
// text of the others goes through PortConflictStrCheck.
int FirewallServicesCheck(const Words &skip, const std::string &ports, const char *protocols,
                          TARV_SERVICE_CONF_PORT **conflicts)
{
    tarv::FirewallServiceListOwner services;
    if (TARVFirewallServiceEnum(tarv::Addr(services)) < 0) {
        TARV_LOG(LOG_ERR, "Failed to enumerate services" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return -1;
    }
    // The protocol reader gets a private copy, so it cannot alter the caller's text.
    std::string copy(protocols);
    const int bits = TARVFirewallProtocolFromConf(TLIBServiceConfProtocolGet(copy.data()));
    int conflict = 0;
    for (const TARV_FW_SERVICE *s = services.get(); s != nullptr; s = s->next) {
        if (Contains(skip, s->id) || (s->dst.protocol & bits) == 0 || s->dst.ports == nullptr)
            continue;
        for (int i = 0; i < s->dst.ports->nItem; ++i) {
            const char *port = TLIBCSzListGet(s->dst.ports, i);
            if (port == nullptr)
                continue;
            const int ret = PortConflictStrCheck(ports.c_str(), port, ":", "-", conflicts);
            if (ret < 0)
                return -1;
            conflict |= ret;
        }
    }
    return conflict;
}

// Finds the overlap of the request with the system's own ports and joins it with the conflicts
// found earlier. The work is done on range lists, and *conflicts is replaced at the very end, so a
// failure on the way leaves the caller's list intact.
int SystemPortsCheck(const Words &skip, const std::string &ports, TARV_SERVICE_CONF_PORT **conflicts)
{
    tarv::PortRangeOwner system(TLIBPortRangeCreate());
    if (system == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to TLIBPortRangeCreate()");
        return -1;
    }
    if (GetAllNonSkipServicePort(skip, system.get()) < 0) {
        TARV_LOG(LOG_ERR, "Failed to GetAllNonSkipServicePort()");
        return -1;
    }
    tarv::PortRangeOwner requested(TLIBPortRangeCreate());
    tarv::PortRangeOwner overlap(TLIBPortRangeCreate());
    if (requested == nullptr || overlap == nullptr || TLIBPortRangeImport(requested.get(), ports.c_str()) < 0) {
        TARV_LOG(LOG_ERR, "Failed to TLIBPortRangeImport().");
        return -1;
    }
    if (TLIBPortRangeOverlap(requested.get(), system.get(), overlap.get()) < 0) {
        TARV_LOG(LOG_ERR, "Failed to TLIBPortRangeOverlap()");
        return -1;
    }
    // Taken before the join below, after which the list also holds the earlier checks' ports. The
    // return value thus speaks for the system ports alone.
    const bool found = overlap->first != nullptr;
    if (*conflicts != nullptr) {
        // The earlier checks' items, as ranges: a single port is the range of itself.
        tarv::PortRangeOwner earlier(TLIBPortRangeCreate());
        if (earlier == nullptr) {
            TARV_LOG(LOG_ERR, "Failed to TLIBPortRangeJoin()");
            return -1;
        }
        for (const TARV_SERVICE_CONF_PORT *p = *conflicts; p != nullptr; p = p->next) {
            TARV_SERVICE_CONF_PORT item{};
            item.kind = p->kind;
            item.first = p->first;
            // A single port has no usable last, so it is set to first before the item is added.
            item.last = p->kind == TARV_SERVICE_PORT_RANGE ? p->last : p->first;
            if (TLIBPortRangeAdd(earlier.get(), &item) < 0) {
                TARV_LOG(LOG_ERR, "Failed to TLIBPortRangeJoin()");
                return -1;
            }
        }
        if (TLIBPortRangeJoin(overlap.get(), earlier.get()) < 0) {
            TARV_LOG(LOG_ERR, "Failed to TLIBPortRangeJoin()");
            return -1;
        }
        // The old items are in the joined list by now, so the nodes can go before the pointer is
        // overwritten.
        TLIBServiceConfPortListFree(*conflicts);
    }
    *conflicts = overlap->first;
    // The caller now owns the nodes. Emptying overlap keeps its owner from freeing them on return.
    overlap->first = nullptr;
    overlap->count = 0;
    return found ? 1 : 0;
}

// Rebuilds the request with commas, the form PortConflictStrCheck splits: "80 443" becomes
// "80,443".
std::string Joined(const Words &words)
{
    std::string out;
    for (const std::string &w : words)
        out += (out.empty() ? "" : ",") + w;
    return out;
}

}  // namespace

// Returns 1 for a conflict, 0 for none and -1 for failure. *pConflicts must be null or a valid
// list on entry, because the system check walks and frees it. The list passes to the caller, and
// after -1 it may hold what the earlier checks found. Flags are a mask from 1 to 31.
int TLIBServiceIsPortConflict(const char *skip, const char *ports, const char *protocols, int flags,
                              TARV_SERVICE_CONF_PORT **pConflicts)
{
    if (skip == nullptr || ports == nullptr || protocols == nullptr || pConflicts == nullptr || flags < 1 ||
        flags > 31) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        TARV_LOG(LOG_ERR, "Invalid Argument!!");
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        Words skipList, portList, protocolList;
        char lower[1024];
        if (!SplitWords(skip, skipList) || !SplitWords(ports, portList))
            return -1;
        // PortConflictUsedCheck looks for exactly "tcp" and "udp", so "TCP,UDP" has to be lowered
        // before it is split.
        if (TLIBCStrCaseLower(const_cast<char *>(protocols), 0, lower, sizeof(lower)) == nullptr)
            return -1;
        if (!SplitWords(lower, protocolList))
            return -1;
        const std::string requested = Joined(portList);

        int conflict = 0;
        // A conflict does not end the run: the other selected checks still follow, so the list
        // gathers the overlaps of the first three.
        if (flags & TARV_PORT_CHECK_FORWARD) {
            const int ret = ForwardRulesCheck(skipList, requested, pConflicts);
            if (ret < 0)
                return -1;
            conflict |= ret;
        }
        if (flags & TARV_PORT_CHECK_FIREWALL) {
            const int ret = FirewallServicesCheck(skipList, requested, protocols, pConflicts);
            if (ret < 0)
                return -1;
            conflict |= ret;
        }
        if (flags & TARV_PORT_CHECK_SYSTEM) {
            const int ret = SystemPortsCheck(skipList, requested, pConflicts);
            if (ret < 0)
                return -1;
            conflict |= ret;
        }
        // Takes the split ports and lowered protocols, and adds nothing to *pConflicts. A result
        // of 1 with an empty list is therefore possible.
        if (flags & TARV_PORT_CHECK_IN_USE) {
            const int ret = PortConflictUsedCheck(skipList, portList, protocolList);
            if (ret < 0)
                return -1;
            conflict |= ret;
        }
        return conflict;
    });
}

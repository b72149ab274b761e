/*
 * Checks a request to define a service and carries it out in the places its registryFlags select.
 * RequestIsValid guards the entry; SectionSet then renders the port lists as text, refuses a port
 * conflict, and goes through the definition file, the firewall check, the router rule and the
 * restart in that order. The path of a file made on the way travels back to the public function,
 * which removes that file if a later step fails. A failed restart is logged and does not fail the
 * call.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/error_keep.h"
#include "common/guard.h"
#include "common/log.h"
#include "proc/tool.h"
#include "service/service_internal.h"
#include "tarv/error.h"
#include "tarv/file.h"
#include "tarv/firewall.h"
#include "tarv/hash.h"
#include "tarv/list.h"

using tarv::service::FieldText;
using tarv::service::IsServiceId;

namespace {

// Compared in full with the router tool's first output line, so it must match the tool's wording
// to the letter.
constexpr char kExceedMaxRule[] = "Exceed max router rule";
// Key title with value Web becomes the line title="Web".
constexpr char kLineFormat[] = "%s=\"%s\"\n";

// A fixed field of the caller's record as a service id: terminated within its field, not
// empty, and of the id's characters only. The id names a section, a router rule and the
// service the checks skip, so nothing else may pass.
bool IsIdField(std::string_view text, size_t fieldSize)
{
    // A text as long as its field leaves no room for a terminator, hence the strict size test.
    return !text.empty() && text.size() < fieldSize && IsServiceId(std::string(text).c_str());
}

// A file name that stays inside its folder.
bool IsPlainName(std::string_view name, size_t fieldSize)
{
    // WriteSection joins this name to a folder path. "web.conf" passes, while "..", "a/b" and an
    // empty name do not.
    return !name.empty() && name.size() < fieldSize && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos;
}

// SectionSet and its helpers use both pointers and these fields without testing them again, so
// this has to pass first. Source ports are optional and are not looked at here.
bool RequestIsValid(const TARV_SERVICE_CONF_SET_PARAM *param, const TARV_SERVICE_CONF_SECTION *section)
{
    if (param == nullptr || section == nullptr)
        return false;
    // The flag fields are sets of five bits, 1+2+4+8+16 = 31, and zero is refused because at least
    // one bit must be set. restartKind and action are single choices instead, compared by value
    // further down.
    if (param->restartKind < 1 || param->restartKind > 2 || param->restartFlags < 1 || param->restartFlags > 31 ||
        param->action < 1 || param->action > 3 || param->registryFlags < 1 || param->registryFlags > 31 ||
        param->directory < 1 || param->directory > 3)
        return false;
    return IsPlainName(FieldText(param->file), sizeof(param->file)) &&
           IsIdField(FieldText(param->section), sizeof(param->section)) && section->dstPorts != nullptr &&
           IsIdField(FieldText(section->id), sizeof(section->id)) && !FieldText(section->desc).empty() &&
           !FieldText(section->title).empty();
}

// The ports and protocols texts of a port list, and the two joined by "/".
bool PortsText(const TARV_SERVICE_CONF_PORT *list, char (&ports)[1024], char (&protocols)[1024], char (&joined)[1024])
{
    // The list "80,443" with the protocol "tcp" gives the joined text "80,443/tcp".
    if (TLIBServiceConfPortsToStr(list, ports, sizeof(ports), protocols, sizeof(protocols)) < 0) {
        TARV_LOG(LOG_ERR, "Port to Str fail!" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return false;
    }
    // snprintf returns the length it wanted to write, so 1024 or more means the text was cut. That
    // can happen although each half fitted its own buffer.
    if (snprintf(joined, sizeof(joined), "%s/%s", ports, protocols) >= static_cast<int>(sizeof(joined))) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        TARV_LOG(LOG_ERR, "Port to Str fail!" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return false;
    }
    return true;
}

// Whether the file holds a header of the section: an existing section may have no pairs.
int SectionExists(const char *path, const char *name)
{
    // Gives 1 when the name is found, 0 when it is not and -1 when the names cannot be read.
    // WriteSection picks between replacing and adding by this answer.
    tarv::ListOwner names(TLIBCSzListAlloc(1024));
    if (names.p == nullptr)
        return -1;
    const int count = TLIBCFileEnumSection(path, names.addr());
    if (count < 0)
        return -1;
    for (int i = 0; i < count; ++i) {
        const char *n = TLIBCSzListGet(names.p, i);
        if (n != nullptr && strcmp(n, name) == 0)
            return 1;
    }
    return 0;
}

// Borrows everything: dst and src point at SectionSet's local buffers, so a value must not outlive
// that call.
struct Values {
    const TARV_SERVICE_CONF_SECTION *section;
    // The joined form with the protocols, such as "80/tcp", not the bare port list.
    const char *dst;
    const char *src;  // nullptr without source ports
};

// Sets the section's keys into the hash; kLineFormat writes each value in double quotes.
bool SetKeys(TLIBSZHASH **hash, const Values &v)
{
    const TARV_SERVICE_CONF_SECTION *s = v.section;
    // FieldText is used as a view, while the %s conversions below need terminated text, hence the
    // copies.
    const std::string descSection(FieldText(s->descSection)), descKey(FieldText(s->descKey));
    const std::string titleSection(FieldText(s->titleSection)), titleKey(FieldText(s->titleKey));
    const std::string desc(FieldText(s->desc)), title(FieldText(s->title));
    char value[4096];
    // The snprintf in the argument runs before this body, so by then value holds the text and n
    // its wanted length. All keys share the one buffer, so each has to be stored before the next
    // is formatted.
    auto set = [&](const char *key, int n) {
        if (n < 0 || n >= static_cast<int>(sizeof(value))) {
            TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
            TARV_LOG(LOG_ERR, "Failed ot set %s into Hash", key);
            return false;
        }
        if (TLIBCSzHashSetValue(hash, key, value) < 0) {
            TARV_LOG(LOG_ERR, "Failed ot set %s into Hash", key);
            return false;
        }
        return true;
    };
    if (!set("port_forward", snprintf(value, sizeof(value), "%s", s->portForward == 1 ? "yes" : "no")) ||
        !set("desc", snprintf(value, sizeof(value), "%s", desc.c_str())))
        return false;
    // Written only with both halves present. Otherwise the key is not touched, and a desc_key
    // already in the hash stays as it was.
    if (!descSection.empty() && !descKey.empty() &&
        !set("desc_key", snprintf(value, sizeof(value), "%s:%s", descSection.c_str(), descKey.c_str())))
        return false;
    if (!set("title", snprintf(value, sizeof(value), "%s", title.c_str())))
        return false;
    if (!titleSection.empty() && !titleKey.empty() &&
        !set("title_key", snprintf(value, sizeof(value), "%s:%s", titleSection.c_str(), titleKey.c_str())))
        return false;
    if (!set("dst.ports", snprintf(value, sizeof(value), "%s", v.dst)))
        return false;
    // A null src sets no key at all rather than an empty one.
    if (v.src != nullptr && !set("src.ports", snprintf(value, sizeof(value), "%s", v.src)))
        return false;
    return true;
}

// The folder of the definition file, made when missing: root trusts what it finds there,
// so a folder made here is writable by root alone whatever the umask.
bool MakeFolder(const char *dir)
{
    struct stat st;
    // Has to be asked before mkdir runs, since afterwards the folder is there in either case. A
    // folder that already existed keeps its mode.
    const bool existed = stat(dir, &st) == 0;
    tarv::proc::ToolSpec spec;
    spec.argv = {"/bin/mkdir", "-p", dir};
    const int status = tarv::proc::RunTool(spec).status;
    if (status != 0) {
        // A positive status gets its error code here; a negative one keeps the code already set.
        if (status > 0)
            TLIBC_ERR_SET(TLIB_ERR_MKDIR);
        TARV_LOG(LOG_ERR, "%s failed.(errno:%d/%m)", (std::string("/bin/mkdir -p ") + dir).c_str(), errno);
        return false;
    }
    // mkdir follows the umask: with 0002 a new folder would come out as 0775 without this call.
    if (!existed && chmod(dir, 0755) != 0) {
        TLIBC_ERR_SET(TLIB_ERR_MKDIR);
        TARV_LOG(LOG_ERR, "%s failed.(errno:%d/%m)", (std::string("/bin/mkdir -p ") + dir).c_str(), errno);
        return false;
    }
    return true;
}

// The definition section. created tells whether this call made the file.
bool WriteSection(const TARV_SERVICE_CONF_SET_PARAM *param, const Values &v, std::string &path, bool &created)
{
    tarv::HashOwner hash(TLIBCSzHashAlloc(1024));
    if (hash.p == nullptr) {
        TARV_LOG(LOG_ERR, "Failed to alloc memory");
        return false;
    }
    // The system bit decides, so a request with both directory bits set goes to the system folder.
    const char *dir = (param->directory & TARV_SERVICE_DIR_SYSTEM) != 0 ? TARV_SERVICE_CONF_DIR_SYSTEM
                                                                        : TARV_SERVICE_CONF_DIR_LOCAL;
    const std::string file(FieldText(param->file));
    const std::string name(FieldText(param->section));
    const std::string id(FieldText(v.section->id));
    path = std::string(dir) + "/" + file;
    if (TLIBCFileExist(path.c_str()) != 1) {
        // A request that writes nothing leaves no empty file behind either.
        if (param->action != TARV_SERVICE_ACTION_WRITE)
            return true;
        if (!MakeFolder(dir))
            return false;
        if (TLIBCFileTouch(path.c_str()) < 0) {
            TARV_LOG(LOG_ERR, "Failed to touch %s", path.c_str());
            return false;
        }
        // Set straight after the touch and before the steps that can still fail, so the caller
        // learns of the new file even when this function returns false.
        created = true;
    }
    const int exists = SectionExists(path.c_str(), name.c_str());
    // Zero pairs is fine here, unlike in TLIBServiceConfSectionGet, because a section about to be
    // added has none yet.
    if (exists < 0 || TLIBCFileGetSection(path.c_str(), name.c_str(), hash.addr()) < 0) {
        TARV_LOG(LOG_ERR, "failed to get section(%s) from %s", name.c_str(), path.c_str());
        return false;
    }
    // The hash already holds the pairs read from the file, and this overwrites only the keys it
    // knows. Other keys of the section therefore reach the writer unchanged.
    if (!SetKeys(hash.addr(), v))
        return false;
    // The other actions still read the section and check that the values fit, but stop before the
    // file is changed.
    if (param->action != TARV_SERVICE_ACTION_WRITE)
        return true;
    // An existing section, even one without pairs, takes the set call; a new one is added.
    const int written = exists == 1 ? TLIBCFileSetSection(path.c_str(), id.c_str(), nullptr, hash.p, kLineFormat)
                                    : TLIBCFileAddSection(path.c_str(), id.c_str(), hash.p, kLineFormat);
    if (written < 0) {
        TARV_LOG(LOG_ERR, "Failed to write section(%s) into %s" TLIBC_ERR_FMT, id.c_str(), path.c_str(),
                 TLIBC_ERR_ARGS);
        return false;
    }
    return true;
}

// Asks the router tool for the forwarding rule: its first output line tells whether the
// rule table took it.
bool RouterRule(const TARV_SERVICE_CONF_SET_PARAM *param, const char *dstPorts, const char *dstProtocols)
{
    std::string ports(dstPorts);
    // Port texts write a range with a colon, the router tool is given a dash: "80:90,443" becomes
    // "80-90,443".
    std::replace(ports.begin(), ports.end(), ':', '-');
    const std::string name(FieldText(param->section));
    const char *restart = (param->restartFlags & TARV_SERVICE_RESTART_ROUTER) != 0 ? "yes" : "no";
    char command[4096];
    // This text serves the log messages; the tool itself is started from the argument list below.
    // A command too long for the buffer still ends the call.
    if (snprintf(command, sizeof(command), TARV_SERVICE_ROUTER_TOOL " --set %s %s %s %s", name.c_str(), ports.c_str(),
                 dstProtocols, restart) >= static_cast<int>(sizeof(command))) {
        TLIBC_ERR_SET(TLIB_ERR_BUF_TOO_SMALL);
        TARV_LOG(LOG_ERR, "popen failed (%s)" TLIBC_ERR_FMT, command, TLIBC_ERR_ARGS);
        return false;
    }
    tarv::proc::ToolSpec spec;
    spec.argv = {TARV_SERVICE_ROUTER_TOOL, "--set", name, ports, dstProtocols, restart};
    spec.out = tarv::proc::ToolOut::kCapture;
    const tarv::proc::RunResult r = tarv::proc::RunTool(spec);
    if (r.end == tarv::proc::RunEnd::kNotStarted) {
        TARV_LOG(LOG_ERR, "popen failed (%s)" TLIBC_ERR_FMT, command, TLIBC_ERR_ARGS);
        return false;
    }
    // Tested before the status, so a tool that ended badly without printing a word is reported as
    // TLIB_ERR_EXEC.
    if (r.out.empty()) {
        TLIBC_ERR_SET(TLIB_ERR_EXEC);
        TARV_LOG(LOG_ERR, "get line failed: %m" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return false;
    }
    // A tool that was killed or hung may have printed anything: its answer does not count.
    if (r.status < 0) {
        TARV_LOG(LOG_ERR, "pclose fail (%s)" TLIBC_ERR_FMT, command, TLIBC_ERR_ARGS);
        return false;
    }
    // The line as a 1024-byte line reader would take it, without its newline.
    std::string line = r.out.substr(0, std::min(r.out.find('\n'), static_cast<size_t>(1023)));
    // Only this exact line counts as a refusal. Other text passes, and so does a positive exit
    // status, which is not looked at.
    if (line == kExceedMaxRule) {
        TLIBC_ERR_SET(TLIB_ERR_FAIL);
        TARV_LOG(LOG_ERR, "Exceed max router rules!" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
        return false;
    }
    return true;
}

int SectionSet(const TARV_SERVICE_CONF_SET_PARAM *param, const TARV_SERVICE_CONF_SECTION *section,
               std::string &createdPath)
{
    // The source buffers stay unset when there is no source port list, so src may be read only
    // behind the same srcPorts test, as in the WriteSection call below.
    char dstPorts[1024], dstProtocols[1024], dst[1024];
    char srcPorts[1024], srcProtocols[1024], src[1024];
    if (!PortsText(section->dstPorts, dstPorts, dstProtocols, dst))
        return -1;
    if (section->srcPorts != nullptr && !PortsText(section->srcPorts, srcPorts, srcProtocols, src))
        return -1;

    const std::string name(FieldText(param->section));
    {
        // Comes before the first step that writes, so a conflict leaves files and rules alone. The
        // block frees the list of conflicts as soon as the answer is known.
        tarv::ServicePortListOwner conflicts;
        const int conflict = TLIBServiceIsPortConflict(name.c_str(), dstPorts, dstProtocols, param->registryFlags,
                                                       tarv::Addr(conflicts));
        if (conflict < 0)
            return -1;
        if (conflict == 1) {
            TLIBC_ERR_SET(TLIB_ERR_FAIL);
            TARV_LOG(LOG_ERR, "Port conflict with existing ports! (port: %s)" TLIBC_ERR_FMT, dst, TLIBC_ERR_ARGS);
            return -1;
        }
    }

    if ((param->registryFlags & TARV_SERVICE_REG_SERVICES_D) != 0) {
        std::string path;
        bool created = false;
        const bool ok =
            WriteSection(param, {section, dst, section->srcPorts != nullptr ? src : nullptr}, path, created);
        // Handed over before ok is tested, because a failed WriteSection may already have made the
        // file.
        if (created)
            createdPath = path;
        if (!ok)
            return -1;
    }
    // Just a negative answer stops the request; the other results go on to the router step.
    if ((param->registryFlags & TARV_SERVICE_REG_FIREWALL) != 0 && TARVFirewallServCheckExist(name.c_str()) < 0)
        return -1;
    if ((param->registryFlags & TARV_SERVICE_REG_ROUTER) != 0 && !RouterRule(param, dstPorts, dstProtocols))
        return -1;
    // The definition is in place by now. Returning -1 here would make the caller delete a newly
    // made file, so a failed restart is only logged.
    if (param->restartKind == TARV_SERVICE_RESTART_RUN && TLIBServiceConfServRestart(param->restartFlags) < 0)
        TARV_LOG(LOG_ERR, "Restart service fail" TLIBC_ERR_FMT, TLIBC_ERR_ARGS);
    return 0;
}

}  // namespace

int TLIBServiceConfSectionSet(const TARV_SERVICE_CONF_SET_PARAM *param, const TARV_SERVICE_CONF_SECTION *section)
{
    if (!RequestIsValid(param, section)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    // Lives outside the guarded call, so the path is still known when SectionSet is left by
    // running out of memory.
    std::string createdPath;
    const int ret = tarv::OrOutOfMemory(-1, [&] { return SectionSet(param, section, createdPath); });
    // Removes just a file this call made; a file that was there before stays, along with what was
    // written to it.
    if (ret < 0 && !createdPath.empty()) {
        // Declared ahead of unlink, which may change errno, so that it covers that call.
        tarv::ErrorKeep keep;
        unlink(createdPath.c_str());
    }
    return ret;
}

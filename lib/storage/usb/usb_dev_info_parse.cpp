/*
 * Describes one USB device from the kernel's device list, found by bus and device number. The
 * lines of a device arrive one after another and are gathered in Current until an interface line
 * appears. If the numbers match, Complete turns the gathered values into the caller's structure
 * and reading stops; otherwise they are dropped and gathering starts again. The caller's structure
 * stays untouched when no device matches.
 */
#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "common/text.h"
#include "file/rewrite.h"
#include "tarv/error.h"
#include "tarv/str.h"
#include "tarv/usb.h"
#include "tarv/list.h"

namespace {

// What the list has said so far about the device being read.
struct Current {
    int bus = 0, level = 0, port = 0, dev = 0, speed = 0, vendor = 0, product = 0, nIfs = 0;
    std::string manufacturer, productName, serial, driver;
};

// A missing token counts as 0 here and in Hex, and both stop at the first character that is no
// digit of their base.
int Dec(const char *text) { return text != nullptr ? static_cast<int>(strtol(text, nullptr, 10)) : 0; }
int Hex(const char *text) { return text != nullptr ? static_cast<int>(strtol(text, nullptr, 16)) : 0; }

// N is taken from the array itself, so longer text is cut to N - 1 characters and the field always
// ends in a NUL.
template <size_t N>
void Copy(char (&field)[N], const std::string &text)
{
    snprintf(field, N, "%.*s", static_cast<int>(N - 1), text.c_str());
}

bool StartsWith(const char *s, const char *prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

void Complete(const char *name, USB_DEV_INFO *info, const Current &c, int devClass, int subClass)
{
    // Cleared first because the caller's structure may hold old data, and szIdentity is not set on
    // every path.
    memset(info, 0, sizeof(*info));
    if (StartsWith(name, "lp"))
        info->kind = USB_DEV_KIND_PRINTER;
    else if (StartsWith(name, "ip"))
        info->kind = USB_DEV_KIND_IP;
    else if (StartsWith(name, "sd") || StartsWith(name, "usb"))
        info->kind = USB_DEV_KIND_DISK;
    else
        info->kind = USB_DEV_KIND_OTHER;
    info->busNo = c.bus;
    info->level = c.level;
    info->devNo = c.dev;
    info->speed = c.speed;
    info->devClass = devClass;
    info->subClass = subClass;
    info->port = c.port;
    info->vendorId = c.vendor;
    info->productId = c.product;
    info->nIfs = c.nIfs;
    Copy(info->szDriver, c.driver);
    Copy(info->szManufacturer, c.manufacturer);
    Copy(info->szProduct, c.productName);
    Copy(info->szSerial, c.serial);
    // Must follow the copies above: names found in the USB name list replace the device's own, and
    // without a match the device's own stay.
    TARVUSBDevLookup(static_cast<unsigned long>(c.vendor), info->szManufacturer, sizeof(info->szManufacturer),
                     static_cast<unsigned long>(c.product), info->szProduct, sizeof(info->szProduct));
    // An identity that does not fit whole would name another device: it stays empty.
    if (c.vendor != 0 && c.product != 0 && info->szSerial[0] != '\0') {
        // Vendor 0x12, product 0xABCD and serial "A1" give "0012:abcd:A1". Without a serial two
        // devices of the same model could not be told apart, so none is built.
        const int n = snprintf(info->szIdentity, sizeof(info->szIdentity), "%04lx:%04lx:%s",
                               static_cast<unsigned long>(c.vendor), static_cast<unsigned long>(c.product),
                               info->szSerial);
        if (n < 0 || static_cast<size_t>(n) >= sizeof(info->szIdentity))
            info->szIdentity[0] = '\0';
    }
}

// The "key=value" line of an S: or C: line from its offset, split at newline and "=".
bool SplitKeyValue(const std::string &line, size_t from, const char *extraTrim, TLIBSZLIST **tokens)
{
    // substr throws when the offset lies beyond the end, so a shorter line becomes empty text.
    std::string text = line.size() > from ? line.substr(from) : std::string();
    std::string_view v = tarv::TrimSpaceView(text);
    while (!v.empty() && strchr(extraTrim, v.front()) != nullptr)
        v.remove_prefix(1);
    // Blanks do not split here, so "Product=Flash Disk" keeps its value whole. In "#Ifs= 1 Cfg#=
    // 1" the value of #Ifs is " 1 Cfg#", from which Dec still reads 1.
    return TLIBCStrTok(std::string(v).c_str(), "\n=", tokens) >= 0;
}

}  // namespace

int USBDevInfoParse(const char *szDevName, USB_DEV_INFO *pInfo, int busNo, int devNo)
{
    if (szDevName == nullptr || pInfo == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        tarv::ListOwner tokens(TLIBCSzListAlloc(1024));
        if (tokens.p == nullptr) {
            TLIBC_ERR_SET(TLIB_ERR_OUT_OF_MEMORY);
            return -1;
        }
        tarv::FilePtr fp(fopen(USB_KERNEL_DEV_LIST, "re"));
        if (!fp) {
            TLIBC_ERR_SET(TLIB_ERR_OPEN);
            return -1;
        }
        Current c;
        tarv::file::LineReader reader(fp.get());
        std::string line;
        while (reader.Next(line)) {
            if (line.empty())
                continue;
            const char kind = line[0];
            if (kind != 'T' && kind != 'P' && kind != 'I' && kind != 'C' && kind != 'S')
                continue;
            // The list is reused for every line; tokens left from the previous one could answer a
            // lookup for this one.
            TLIBCSzListReset(tokens.p);
            bool split;
            if (kind == 'C')
                split = SplitKeyValue(line, 3, "* ", tokens.addr());
            else if (kind == 'S')
                split = SplitKeyValue(line, 2, "", tokens.addr());
            else
                split = TLIBCStrTok(line.c_str(), " \t\n()=", tokens.addr()) >= 0;
            // A line that cannot be split is skipped, and its values keep what Current held
            // before.
            if (!split) {
                TARV_LOG(LOG_ERR, "fail to parse the line. [%s]", line.c_str());
                continue;
            }
            auto get = [&](const char *key) { return USBTokenValueGet(tokens.p, key); };
            switch (kind) {
            case 'T':
                c.bus = Dec(get("Bus"));
                c.level = Dec(get("Lev"));
                c.port = Dec(get("Port"));
                c.dev = Dec(get("Dev#"));
                // A fractional speed loses its fraction: "1.5" is stored as 1.
                c.speed = Dec(get("Spd"));
                break;
            case 'P':
                // The ids are hexadecimal without a prefix: "1d6b" gives 7531.
                c.vendor = Hex(get("Vendor"));
                c.product = Hex(get("ProdID"));
                break;
            case 'C':
                c.nIfs = Dec(get("#Ifs"));
                break;
            case 'S':
                // Each text is held to 127 characters here, before Copy fits it to its field.
                if (const char *v = get("Product"))
                    c.productName.assign(v, strnlen(v, 127));
                else if (const char *m = get("Manufacturer"))
                    c.manufacturer.assign(m, strnlen(m, 127));
                else if (const char *s = get("SerialNumber"))
                    c.serial.assign(s, strnlen(s, 127));
                break;
            case 'I': {
                const char *cls = get("Cls");
                // Just the first two characters are taken as the class code, so hexadecimal
                // letters directly after them cannot be read into the number.
                const std::string clsHead = cls != nullptr ? std::string(cls, strnlen(cls, 2)) : std::string();
                const int devClass = Hex(clsHead.c_str());
                const int subClass = Hex(get("Sub"));
                const char *driver = get("Driver");
                // The first interface listed for the device supplies class, subclass and driver;
                // later ones are not read.
                if (c.bus == busNo && c.dev == devNo) {
                    c.driver = driver != nullptr ? driver : "";
                    Complete(szDevName, pInfo, c, devClass, subClass);
                    return 0;
                }
                // Without this reset, a device that lists no serial or product name would inherit
                // those of the device before it.
                c = Current();
                break;
            }
            default:
                break;
            }
        }
        // The last device may have listed no interface.
        if (c.bus == busNo && c.dev == devNo) {
            // No interface line was seen, so class and subclass are given as 0.
            Complete(szDevName, pInfo, c, 0, 0);
            return 0;
        }
        return -1;
    });
}

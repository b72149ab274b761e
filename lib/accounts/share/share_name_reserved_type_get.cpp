/*
 * Sorts a share name into classes of reserved names, with 0 for a free name and -1 for null. The
 * first match wins, so the order of the tests decides the answer.
 */
#include <cstring>
#include <initializer_list>

#include "tarv/conf.h"
#include "tarv/share.h"

namespace {

bool Is(const char *name, const char *text) { return strcmp(name, text) == 0; }
bool Begins(const char *name, const char *prefix) { return strncmp(name, prefix, strlen(prefix)) == 0; }

}  // namespace

int ShareNameReservedTypeGet(const char *szName)
{
    if (szName == nullptr)
        return -1;
    if (Begins(szName, "satashare") || Is(szName, "satabackup"))
        return 18;
    if (Begins(szName, "usbshare") || Is(szName, "usbbackup"))
        return 10;
    // With no disks every name still undecided gets 8, even "home", since the fixed names come
    // later.
    if (TLIBCConfMaxDisksGet() == 0)
        return 8;
    for (const char *name : {"home", "homes", "printers", "global"}) {
        if (Is(szName, name))
            return 2;
    }
    if (strchr(szName, '@') != nullptr && !ShareNameIsEncryptFolder(szName))
        return 2;
    for (const char *name : {"lost+found", ".", ".."}) {
        if (Is(szName, name))
            return 2;
    }
    const struct {
        const char *name;
        int classes;
    } kServices[] = {{"web", 1}, {"music", 4 | 32}, {"video", 4}, {"photo", 2}, {"NetStash", 8}, {"camwatch", 16}};
    for (const auto &s : kServices) {
        if (!Is(szName, s.name))
            continue;
        // Asks for one bit at a time: "music" holds 4 and 32, and either service being supported
        // reserves the name.
        for (int cls = 1; cls <= 32; cls <<= 1) {
            if ((s.classes & cls) && ShareNameServiceSupportGet(cls) == 1)
                return 1;
        }
    }
    return 0;
}

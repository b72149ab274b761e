/*
 * Hands one line to the update log, made of the local time, a tab and the text; a null text writes
 * nothing.
 */
#include <ctime>
#include <new>
#include <string>

#include "tarv/error.h"
#include "updater/updater.h"

void UPDTLogWrite(const char *text)
{
    if (text == nullptr)
        return;
    char stamp[64] = {0};
    time_t now = time(nullptr);
    struct tm local;
    // If the local time cannot be had, stamp stays empty and the line starts with the tab.
    if (localtime_r(&now, &local) != nullptr)
        strftime(stamp, sizeof(stamp), "%Y/%m/%d %H:%M:%S", &local);
    try {
        std::string line = std::string(stamp) + "\t" + text;
        TLIBCErrorLogSet(UPDT_LOG_FILE, line.c_str());
    } catch (const std::bad_alloc &) {
        // The log is best effort: no memory, no line.
    }
}

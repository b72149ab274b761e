/*
 * Collects the ports of the "Listen" lines in a virtual host configuration file into the caller's
 * array and returns how many were stored. Each such line is split by VHostLineValueGet and reduced
 * to its leading number. A file that cannot be opened counts as having no ports and gives 0, while
 * bad arguments, a failed trim or too many ports give -1.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "file/file_rewrite.h"
#include "service/service_internal.h"
#include "tarv/error.h"
#include "tarv/str.h"

int TARVVHostPortGet(const char *path, int *ports, int capacity)
{
    if (path == nullptr || ports == nullptr || capacity <= 0) {
        TARV_LOG(LOG_ERR, "Bad parameter!!");
        return -1;
    }
    tarv::FilePtr fp(fopen(path, "re"));
    if (!fp) {
        TARV_LOG(LOG_ERR, "Fail to open [%s] file. errno=%d/%m", path, errno);
        return 0;
    }
    int count = 0;
    tarv::file::LineReader reader(fp.get());
    std::string line;
    while (reader.Next(line)) {
        if (TLIBCStrTrimSpace(line.data(), nullptr) < 0) {
            TARV_LOG(LOG_DEBUG, "TLIBCStrTrimSpace() failed! szInput[%s], errno=[0x%04X]",
                     line.c_str(), TLIBCErrGet());
            return -1;
        }
        char *text = line.data();
        if (*text == '\0' || strncmp(text, "Listen", 6) != 0)
            continue;
        // Tested before a slot is written: with capacity 2, a third "Listen" line ends the call
        // with -1, the first two ports already stored.
        if (count >= capacity) {
            TARV_LOG(LOG_ERR, "The number of virtual host port is greater than %d!!", capacity);
            return -1;
        }
        char *value = nullptr;
        // A line without a value takes no slot.
        if (VHostLineValueGet(text, &value) < 0) {
            TARV_LOG(LOG_ERR, "Failed to parse value in the virtual host file [%s], szBuf=[%s]", path, text);
            continue;
        }
        // "10.0.0.1:8080" and "[::]:8443" listen on the port after the last ":".
        if (const char *colon = strrchr(value, ':'))
            value = const_cast<char *>(colon + 1);
        ports[count++] = tarv::service::LeadingNumber(value);
    }
    return count;
}

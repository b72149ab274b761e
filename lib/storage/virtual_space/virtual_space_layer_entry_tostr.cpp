/*
 * Writes a hash back as the value of a map line, the reverse of TARVVirtualSpaceLayerEntryParse:
 * the space pair, the layers, then the reference. Other keys in the hash are left out. The caller
 * frees the returned string, and gets null for an empty hash or when memory runs out.
 */
#include <cstring>
#include <string>

#include "common/log.h"
#include "tarv/virtual_space.h"

char *TARVVirtualSpaceLayerEntryTostr(TLIBSZHASH *hash)
{
    if (hash == nullptr || hash->nUsed <= 0)
        return nullptr;
    return tarv::OrOutOfMemory<char *>(nullptr, [&]() -> char * {
        std::string text;
        if (const char *space = TLIBCSzHashGetValue(hash, VSPACE_KEY_SPACE); space != nullptr)
            text = std::string(VSPACE_KEY_SPACE ":") + space;
        // The layers in stacking order, whatever order the hash holds them in.
        for (const VIRTUAL_SPACE_IMPLEMENT *row = TARVVirtualSpaceImplementTable(); row->type != 0; ++row) {
            // A row's pair brings its own leading comma, as in ",HA:/dev/b"; a layer with an empty
            // device is still written.
            if (const char *dev = TLIBCSzHashGetValue(hash, row->szName); dev != nullptr)
                text += std::string(",") + row->szName + ":" + dev;
        }
        if (const char *ref = TLIBCSzHashGetValue(hash, VSPACE_KEY_REFERENCE); ref != nullptr)
            text += std::string("," VSPACE_KEY_REFERENCE ":") + ref;
        char *copy = strdup(text.c_str());
        if (copy == nullptr)
            TARV_LOG(LOG_ERR, "failed to malloc, err=%m");
        return copy;
    });
}

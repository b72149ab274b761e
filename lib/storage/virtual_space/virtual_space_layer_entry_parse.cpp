/*
 * Splits a map value such as "HA:/dev/a,FCACHE:/dev/b" into key and value pairs and stores them in
 * a hash, a linked list or both. The list keeps the order of the text and tags each pair with the
 * type of its table row.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/log.h"
#include "tarv/virtual_space.h"

namespace {

// Matches the whole name, case included; a key that no row carries, such as one that is not a
// layer, gets -1.
int TypeOf(const char *key)
{
    for (const VIRTUAL_SPACE_IMPLEMENT *row = TARVVirtualSpaceImplementTable(); row->type != 0; ++row)
        if (strcmp(row->szName, key) == 0)
            return row->type;
    return -1;
}

}  // namespace

int TARVVirtualSpaceLayerEntryParse(const char *value, TLIBSZHASH **hash, VSPACE_LAYER_PAIR **list)
{
    if (value == nullptr || (hash != nullptr && *hash == nullptr)) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    VSPACE_LAYER_PAIR *pairs = nullptr;
    // Points at the link to fill next, so a node is appended without walking the list.
    VSPACE_LAYER_PAIR **tail = &pairs;
    const int rc = tarv::OrOutOfMemory(0, [&] {
        const std::string copy = value;
        size_t at = 0;
        // For "a:1,b:2" (size 7) the first piece ends at 3 and at becomes 4; the second ends at 7
        // and at becomes 8, which ends the loop. A trailing comma only yields an empty piece,
        // which is skipped.
        while (at <= copy.size()) {
            size_t end = copy.find(',', at);
            if (end == std::string::npos)
                end = copy.size();
            const std::string piece = copy.substr(at, end - at);
            at = end + 1;
            if (piece.empty())
                continue;
            // The first ":" only: a device path may hold more.
            const size_t colon = piece.find(':');
            if (colon == std::string::npos) {
                TARV_LOG(LOG_ERR, "bad entry [%s]", piece.c_str());
                break;
            }
            const std::string key = piece.substr(0, colon), val = piece.substr(colon + 1);
            if (hash != nullptr && TLIBCSzHashSetValue(hash, key.c_str(), val.c_str()) < 0)
                break;
            if (list != nullptr) {
                auto *node = static_cast<VSPACE_LAYER_PAIR *>(calloc(1, sizeof(VSPACE_LAYER_PAIR)));
                if (node == nullptr)
                    break;
                node->type = TypeOf(key.c_str());
                node->szKey = strdup(key.c_str());
                node->szValue = strdup(val.c_str());
                *tail = node;
                // The node is linked before its strings are checked, so one left half filled when
                // memory runs out is still freed with the list.
                tail = &node->next;
                if (node->szKey == nullptr || node->szValue == nullptr)
                    break;
            }
        }
        return 0;
    });
    // The caller now owns the list and releases it with VirtualSpaceLayerEntryListFree.
    if (list != nullptr)
        *list = pairs;
    else
        VirtualSpaceLayerEntryListFree(&pairs);
    return rc;
}

// Leaves *list null, so a second call on the same list does nothing.
void VirtualSpaceLayerEntryListFree(VSPACE_LAYER_PAIR **list)
{
    if (list == nullptr)
        return;
    while (*list != nullptr) {
        VSPACE_LAYER_PAIR *next = (*list)->next;
        free((*list)->szKey);
        free((*list)->szValue);
        free(*list);
        *list = next;
    }
}

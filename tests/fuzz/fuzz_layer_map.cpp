// The layer map is a text file: an entry parses into exactly the pairs of its line, the
// text made from an entry parses back to the same layers, and the lookups on a damaged
// file stay inside their buffers.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "tarv/hash.h"
#include "tarv/virtual_space.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The pairs of a value as the format gives them: pieces between commas (empty ones left
// out), each cut at its first colon; a piece without one ends the value.
Pairs Model(const std::string &value)
{
    Pairs out;
    size_t at = 0;
    while (at <= value.size()) {
        size_t comma = value.find(',', at);
        if (comma == std::string::npos)
            comma = value.size();
        const std::string piece = value.substr(at, comma - at);
        at = comma + 1;
        if (piece.empty())
            continue;
        const size_t colon = piece.find(':');
        if (colon == std::string::npos)
            break;
        out.emplace_back(piece.substr(0, colon), piece.substr(colon + 1));
    }
    return out;
}

const char *const kKnown[] = {"SPACE", "HA", "SNAPSHOT_ORG", "FCACHE", "REFERENCE"};

std::map<std::string, std::string> Known(TLIBSZHASH *hash)
{
    std::map<std::string, std::string> out;
    for (const char *k : kKnown)
        if (const char *v = TLIBCSzHashGetValue(hash, k); v != nullptr)
            out[k] = v;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 14)
        return 0;
    // One entry value, a map file, and a key to look up.
    std::vector<std::string> parts = fuzz::Split(data, size, 3);
    const std::string value(parts[0].c_str());
    const std::string lookup(parts[2].c_str());

    TLIBSZHASH *hash = TLIBCSzHashAlloc(1024);
    VSPACE_LAYER_PAIR *list = nullptr;
    fuzz::Check(TARVVirtualSpaceLayerEntryParse(value.c_str(), &hash, &list) == 0, "an entry does not parse");
    const Pairs model = Model(value);
    Pairs got;
    for (const VSPACE_LAYER_PAIR *p = list; p != nullptr; p = p->next) {
        got.emplace_back(p->szKey, p->szValue);
        int want = -1;
        if (got.back().first == "HA")
            want = VSPACE_LAYER_HA;
        else if (got.back().first == "SNAPSHOT_ORG")
            want = VSPACE_LAYER_SNAPSHOT_ORG;
        else if (got.back().first == "FCACHE")
            want = VSPACE_LAYER_FCACHE;
        fuzz::Check(p->type == want, "a pair has the layer of another key");
    }
    fuzz::Check(got == model, "the pairs differ from the line");
    VirtualSpaceLayerEntryListFree(&list);
    fuzz::Check(list == nullptr, "the freed list is still set");
    for (const auto &[k, v] : model) {
        const char *in = TLIBCSzHashGetValue(hash, k.c_str());
        fuzz::Check(in != nullptr, "a pair is missing from the hash");
    }

    // The text of an entry parses back to the same known keys.
    if (char *text = TARVVirtualSpaceLayerEntryTostr(hash); text != nullptr) {
        TLIBSZHASH *back = TLIBCSzHashAlloc(1024);
        fuzz::Check(TARVVirtualSpaceLayerEntryParse(text, &back, nullptr) == 0, "an entry text does not parse");
        fuzz::Check(Known(back) == Known(hash), "the entry text reads back other layers");
        TLIBCSzHashFree(back);
        free(text);
    }
    TLIBCSzHashFree(hash);

    // The lookups over a map file of any content.
    fuzz::WriteFile(VSPACE_LAYER_FILE, parts[1]);
    for (int byUuid : {1, 0}) {
        const VSPACE_LAYER_KEY key = {byUuid != 0 ? lookup.c_str() : nullptr, byUuid != 0 ? nullptr : lookup.c_str()};
        TLIBSZHASH *entry = TLIBCSzHashAlloc(1024);
        VSPACE_LAYER_PAIR *pairs = nullptr;
        if (TARVVirtualSpaceLayerGet(VSPACE_LAYER_FILE, &key, &entry, &pairs) == 0) {
            const char *uuid = TLIBCSzHashGetValue(entry, "UUID");
            fuzz::Check(uuid != nullptr, "an entry read has no UUID");
            if (byUuid != 0)
                fuzz::Check(lookup == uuid, "the entry read has another UUID");
        }
        VirtualSpaceLayerEntryListFree(&pairs);
        TLIBCSzHashFree(entry);
    }
    char out[64];
    for (int type : {VSPACE_LAYER_HA, VSPACE_LAYER_SNAPSHOT_ORG, VSPACE_LAYER_FCACHE}) {
        const VSPACE_LAYER_PATH_KEY byRef = {lookup.c_str(), nullptr}, byDev = {nullptr, lookup.c_str()};
        for (const VSPACE_LAYER_PATH_KEY *k : {&byRef, &byDev}) {
            memset(out, 0x7f, sizeof out);
            if (TARVVirtualSpaceLayerPathGet(type, k, out, sizeof out) == 0)
                fuzz::Check(memchr(out, '\0', sizeof out) != nullptr, "a layer device is not terminated");
        }
    }
    memset(out, 0x7f, sizeof out);
    if (TARVVirtualSpaceLayerSpacepathGet(lookup.c_str(), out, sizeof out) == 0)
        fuzz::Check(memchr(out, '\0', sizeof out) != nullptr, "a space path is not terminated");
    return 0;
}

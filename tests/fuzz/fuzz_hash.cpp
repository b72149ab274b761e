// The string hash against std::map as the model, under a stream of operations. Keys and
// values are also taken from the hash itself, as callers do with values they just read.
#include <map>
#include <string>

#include "fuzz_support.h"
#include "tarv/hash.h"
#include "tarv/list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TLIBSZHASH *hash = TLIBCSzHashAlloc(0);
    fuzz::Check(hash != nullptr, "alloc");
    std::map<std::string, std::string> model;
    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    auto text = [&]() {
        const size_t n = next() % 24;
        std::string s;
        for (size_t i = 0; i < n && at < size; ++i)
            s.push_back(static_cast<char>(next() | 1));  // no NUL inside
        return s;
    };
    while (at < size) {
        const uint8_t op = next() % 6;
        if (op == 0 || op == 1) {
            const std::string k = text(), v = op == 0 ? text() : std::string(next() % 96u, 'v');
            fuzz::Check(TLIBCSzHashSetValue(&hash, k.c_str(), v.c_str()) >= 0, "set");
            model[k] = v;
        } else if (op == 2) {
            const std::string k = text();
            const char *v = TLIBCSzHashRemoveKey(hash, k.c_str());
            fuzz::Check((v != nullptr) == (model.count(k) == 1), "remove");
            model.erase(k);
        } else if (op == 3 && !model.empty()) {
            // Value of one key, read from the hash, set as the value of a new key.
            auto it = model.begin();
            std::advance(it, next() % model.size());
            const std::string k = text() + "#copy";
            const char *v = TLIBCSzHashGetValue(hash, it->first.c_str());
            fuzz::Check(v != nullptr, "get of a stored key");
            const std::string expect = v;
            fuzz::Check(TLIBCSzHashSetValue(&hash, k.c_str(), v) >= 0, "set from the hash");
            model[k] = expect;
        } else if (op == 4 && next() % 8 == 0) {
            TLIBCSzHashClear(hash);
            model.clear();
        } else if (op == 5 && !model.empty()) {
            // A key stored in the hash used as the key of a longer value.
            auto it = model.begin();
            std::advance(it, next() % model.size());
            const char *key = nullptr;
            for (int i = 0; i < hash->nSlots; ++i)
                if (hash->slot[i].offKey != 0 &&
                    it->first == reinterpret_cast<const char *>(hash) + hash->slot[i].offKey)
                    key = reinterpret_cast<const char *>(hash) + hash->slot[i].offKey;
            fuzz::Check(key != nullptr, "stored key not found in a slot");
            const std::string v = it->second + std::string(next() % 64u + 1u, 'L');
            fuzz::Check(TLIBCSzHashSetValue(&hash, key, v.c_str()) >= 0, "set with a stored key");
            it->second = v;
        }
    }
    fuzz::Check(hash->nUsed == static_cast<int>(model.size()), "count");
    for (const auto &[k, v] : model) {
        const char *got = TLIBCSzHashGetValue(hash, k.c_str());
        fuzz::Check(got != nullptr && v == got, "value differs from the model");
    }
    TLIBSZLIST *keys = TLIBCSzListAlloc(0);
    fuzz::Check(TLIBCSzHashEnumKey(hash, &keys) == static_cast<int>(model.size()), "enum count");
    TLIBCSzListFree(keys);
    TLIBCSzHashFree(hash);
    return 0;
}

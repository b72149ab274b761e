// A stored task section becomes a task and back: whatever the section holds, the
// conversion stays inside its fields, and a task written out reads back the same.
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "fuzz_support.h"
#include "tarv/hash.h"
#include "tarv/list.h"
#include "tarv/sched.h"

namespace {

// Copies the used slots into a sorted map, so two tables compare by content and not by slot order.
// The map owns its strings and outlives the hash.
std::map<std::string, std::string> Pairs(TLIBSZHASH *hash)
{
    std::map<std::string, std::string> out;
    for (int i = 0; i < hash->nSlots; ++i) {
        // Offsets count bytes from the start of the table itself, and 0 marks an unused slot.
        if (hash->slot[i].offKey == 0)
            continue;
        const char *base = reinterpret_cast<const char *>(hash);
        out[base + hash->slot[i].offKey] = base + hash->slot[i].offValue;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8192)
        return 0;
    // "key=value" lines, as the section reader would hand them over.
    TLIBSZHASH *hash = TLIBCSzHashAlloc(0);
    const std::string text(reinterpret_cast<const char *>(data), size);
    size_t pos = 0;
    // With "a=1\n" pos goes 0, 4, 5: the round at 4 sees an empty line, which is skipped for
    // having no '='.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        const size_t eq = line.find('=');
        // The first '=' splits the line, so "a=b=c" gives key "a" and value "b=c". A line holding
        // a NUL is left out because c_str() would be cut short there.
        if (eq != std::string::npos && line.find('\0') == std::string::npos)
            TLIBCSzHashSetValue(&hash, line.substr(0, eq).c_str(), line.substr(eq + 1).c_str());
        pos = end + 1;
    }
    auto *task = static_cast<TARV_SCHED_TASK *>(calloc(1, sizeof(TARV_SCHED_TASK)));
    if (TARVSchedTaskFromHash(task, hash) == 0) {
        TARVSchedTaskNextTriggerTimeCalc(task);
        TLIBSZHASH *out = TLIBCSzHashAlloc(0);
        fuzz::Check(TARVSchedTaskToHash(&out, task) == 0, "a task read from a hash cannot be written");
        auto *again = static_cast<TARV_SCHED_TASK *>(calloc(1, sizeof(TARV_SCHED_TASK)));
        fuzz::Check(TARVSchedTaskFromHash(again, out) == 0, "a written task does not read back");
        TLIBSZHASH *out2 = TLIBCSzHashAlloc(0);
        fuzz::Check(TARVSchedTaskToHash(&out2, again) == 0, "second write");
        // The two written hashes are compared, not the input with the output, so whatever the
        // first read drops or normalises is no finding; only a change after that is.
        fuzz::Check(Pairs(out) == Pairs(out2), "a task changes over a write and a read");
        TLIBCSzHashFree(out2);
        free(again);
        TLIBCSzHashFree(out);
    }
    free(task);
    TLIBCSzHashFree(hash);
    return 0;
}

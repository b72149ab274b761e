// The power schedule file: whatever it holds, both lists read, written and read again are
// the same entries, and a second rewrite gives the same file.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tarv/power.h"

namespace {

constexpr char kConf[] = "/etc/power_sched.conf";

std::vector<TARV_POWER_SCHED> Read(int kind, int *rc)
{
    std::vector<TARV_POWER_SCHED> v(TARV_POWER_SCHED_MAX);
    *rc = TARVAutoPowerConfGet(kind, TARV_POWER_SCHED_MAX, v.data());
    v.resize(*rc < 0 ? 0 : static_cast<size_t>(*rc));
    return v;
}

// Only 1 is in force; a rewrite stores every other enabled value as 0.
bool Same(const std::vector<TARV_POWER_SCHED> &a, const std::vector<TARV_POWER_SCHED> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if ((a[i].enabled == 1) != (b[i].enabled == 1) || a[i].weekmask != b[i].weekmask || a[i].hour != b[i].hour ||
            a[i].minute != b[i].minute)
            return false;
        fuzz::Check(a[i].weekmask >= 0 && a[i].hour >= 0 && a[i].hour <= 23 && a[i].minute >= 0 && a[i].minute <= 59,
                    "an entry out of range was read");
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8192)
        return 0;
    fuzz::WriteFile(kConf, std::string(reinterpret_cast<const char *>(data), size));
    int rcOn = 0, rcOff = 0;
    const auto on = Read(TARV_POWER_LIST_ON, &rcOn);
    const auto off = Read(TARV_POWER_LIST_OFF, &rcOff);
    fuzz::Check(rcOn >= -1 && rcOff >= -1, "a list reads as less than -1");

    // Replacing the power-on list by what was read keeps the power-off list.
    fuzz::Check(TARVAutoPowerConfSet(TARV_POWER_LIST_ON, static_cast<int>(on.size()), on.data()) ==
                    static_cast<int>(on.size() + off.size()),
                "the rewrite does not count both lists");
    int rc = 0;
    const auto on2 = Read(TARV_POWER_LIST_ON, &rc);
    fuzz::Check(rc >= 0 && Same(on, on2), "the power-on list changes over a rewrite");
    const auto off2 = Read(TARV_POWER_LIST_OFF, &rc);
    fuzz::Check(rc >= 0 && Same(off, off2), "the power-off list changes over a rewrite of the other");
    const std::string first = fuzz::ReadFile(kConf);

    // And the other way round: the file the first rewrite made stays as it is.
    fuzz::Check(TARVAutoPowerConfSet(TARV_POWER_LIST_OFF, static_cast<int>(off2.size()), off2.data()) ==
                    static_cast<int>(on2.size() + off2.size()),
                "the second rewrite does not count both lists");
    fuzz::Check(fuzz::ReadFile(kConf) == first, "a rewrite of what was read changes the file");
    return 0;
}

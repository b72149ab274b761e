/*
 * Holds the fixed table of expansion models and the lookups over it. A Unique value and a family
 * lead to a row and so to its group, while EBoxHostModelGet finds its row by the whole model name.
 * A device id gives only the family. The rows are static, so returned pointers stay valid.
 */
#include <cstring>

#include "ebox_internal.h"

namespace tarv {

namespace {

// The group decides which slots EBoxHostOpsFill sets, so it must suit the family: 1 to 4 for
// 3726/3826, 5 and 6 for 9705.
constexpr EBoxModel kModels[] = {
    // Twelve bays over four hosts of three disks, four fans.
    {"EX1230", kEBoxFamily3xxx, 1, 3, 4, true, EBOX_MODEL_PREFIX "EX1230"},
    {"EX1230rp", kEBoxFamily3xxx, 1, 3, 4, true, EBOX_MODEL_PREFIX "EX1230rp"},
    {"RK1230", kEBoxFamily3xxx, 1, 3, 4, false, EBOX_MODEL_PREFIX "RK1230"},
    {"EX550", kEBoxFamily3xxx, 2, 5, 2, false, EBOX_MODEL_PREFIX "EX550"},
    {"EX220", kEBoxFamily3xxx, 3, 2, 1, false, EBOX_MODEL_PREFIX "EX220"},
    {"EX440", kEBoxFamily3xxx, 4, 4, 1, false, EBOX_MODEL_PREFIX "EX440"},
    {"RK440", kEBoxFamily3xxx, 4, 4, 1, false, EBOX_MODEL_PREFIX "RK440"},
    {"EX540", kEBoxFamily3xxx, 4, 5, 1, false, EBOX_MODEL_PREFIX "EX540"},
    {"EX541", kEBoxFamily3xxx, 4, 5, 1, false, EBOX_MODEL_PREFIX "EX541"},
    {"RK1290", kEBoxFamily9705, 5, 3, 4, false, EBOX_MODEL_PREFIX "RK1290"},
    {"RK1290rp", kEBoxFamily9705, 5, 3, 4, false, EBOX_MODEL_PREFIX "RK1290rp"},
    {"EX490", kEBoxFamily9705, 6, 4, 3, false, EBOX_MODEL_PREFIX "EX490"},
};

}  // namespace

const EBoxModel *EBoxModels(size_t *pCount)
{
    if (pCount != nullptr)
        *pCount = sizeof(kModels) / sizeof(kModels[0]);
    return kModels;
}

const EBoxModel *EBoxModelByUnique(const char *unique, EBoxFamily family)
{
    if (unique == nullptr)
        return nullptr;
    // The identity must match whole: EX1230 does not find the EX1230rp row.
    for (const EBoxModel &m : kModels)
        if ((family == kEBoxFamilyNone || m.family == family) && strcmp(m.unique, unique) == 0)
            return &m;
    return nullptr;
}

const EBoxModel *EBoxModelByName(const char *name)
{
    if (name == nullptr)
        return nullptr;
    for (const EBoxModel &m : kModels)
        if (strcmp(m.name, name) == 0)
            return &m;
    return nullptr;
}

EBoxFamily EBoxFamilyOf(const char *deviceId)
{
    if (deviceId == nullptr)
        return kEBoxFamilyNone;
    if (strstr(deviceId, "3726") != nullptr || strstr(deviceId, "3826") != nullptr)
        return kEBoxFamily3xxx;
    if (strstr(deviceId, "9705") != nullptr)
        return kEBoxFamily9705;
    return kEBoxFamilyNone;
}

// EX550 in the 3xxx family gives 2; with the 9705 family it finds no row and gives the default 6.
int EBoxGroupOf(const char *unique, EBoxFamily family)
{
    if (const EBoxModel *m = EBoxModelByUnique(unique, family))
        return m->group;
    return family == kEBoxFamily9705 ? kEBoxGroupDefault9705 : kEBoxGroupDefault3xxx;
}

}  // namespace tarv

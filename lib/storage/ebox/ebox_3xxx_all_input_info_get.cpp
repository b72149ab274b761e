/*
 * Packs a unit's inputs into one word taken from three GPIO pins. The first pin depends on the
 * unit's model and EMID, and its word also serves for the power check; the status and LED pins are
 * read only when the unit is on. The output stays 0 unless all steps succeed.
 */
#include <syslog.h>

#include <cstring>

#include "common/log.h"
#include "ebox_internal.h"

namespace {

constexpr int kPinOwnOutput = 3;     // the head host's outputs
constexpr int kPinMemberOutput = 6;  // the outputs of a member host of a twelve-bay unit
constexpr int kPinStatus = 4;
constexpr int kPinLed = 5;

}  // namespace

int TARVEBox3xxxAllInputInfoGet(EBOX_HANDLE *h, int *pWord)
{
    if (h == nullptr || pWord == nullptr)
        return 0;
    *pWord = 0;
    char unique[32], emid[32];
    if (!EBoxInfoKeyGet("Unique", h->szInfoPath, unique, sizeof(unique)) ||
        !EBoxInfoKeyGet("EMID", h->szInfoPath, emid, sizeof(emid)))
        return 0;
    const tarv::EBoxModel *model = tarv::EBoxModelByUnique(unique, tarv::kEBoxFamily3xxx);
    const bool member = strcmp(emid, "0") != 0;
    // An unknown model, or EMID "0", reads the head host's pin.
    const int firstPin = member && model != nullptr && model->group == 1 ? kPinMemberOutput : kPinOwnOutput;
    int first = 0;
    if (TARVEBoxGPIOInfoGet(firstPin, h, &first, 0) == 0)
        return 0;
    if (h->ops.IsPowerOn == nullptr) {
        TARV_LOG(LOG_ERR, "IsPowerOn is not implemented");
        return 0;
    }
    if (h->ops.IsPowerOn(h, &first) != 1)
        return 0;
    int status = 0, led = 0;
    if (TARVEBoxGPIOInfoGet(kPinStatus, h, &status, 0) == 0 || TARVEBoxGPIOInfoGet(kPinLed, h, &led, 0) == 0)
        return 0;
    // The low two bits drop out: 0x0C becomes 0x03.
    int word = first >> 2;
    if (status & 0x08)
        word |= 0x20;
    if (status & 0x10)
        word |= 0x400;
    // Multiplying by 512 moves the bits up nine places: 0x04 becomes 0x800 and 0x08 becomes
    // 0x1000.
    word |= (led & 0x0C) * 512;
    if (led & 0x10)
        word |= 0x8000;
    *pWord = word;
    return 1;
}

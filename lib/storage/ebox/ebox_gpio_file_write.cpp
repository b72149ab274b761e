/*
 * Sends a command word to the GPIO file as hex text and turns the platform's 0 for success into 1.
 */
#include <cstdio>

#include "tarv/ebox.h"
#include "tarv/platform.h"

int EBoxGPIOFileWrite(EBOX_HANDLE *h, int command)
{
    if (h == nullptr)
        return 0;
    char text[16];
    // The longest text, 0xffffffff, takes 11 bytes with its terminator.
    snprintf(text, sizeof(text), "0x%x", static_cast<unsigned>(command));
    return TARVPlatformGet()->eboxGpioWrite(h->szGPIOPath, text) == 0 ? 1 : 0;
}

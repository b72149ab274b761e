/*
 * Turns a pin number into the select bits of a command word, so that pin 4 gives 0x200.
 */
#include "tarv/ebox.h"

int TARVEBox3xxxPinCmdGet(EBOX_HANDLE *, int pin) { return pin << 7; }

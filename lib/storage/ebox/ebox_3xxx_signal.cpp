/*
 * Releases the host's lock by adding one to its semaphore, undoing the step of TARVEBox3xxxWait.
 */
#include "ebox_internal.h"

int TARVEBox3xxxSignal(EBOX_HANDLE *h) { return tarv::EBoxSemStep(h, 1); }

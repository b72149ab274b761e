/*
 * Does nothing and returns -1, so its caller sees a failure.
 */
#include "tarv/space.h"

int SpaceLibFailStub(void) { return -1; }

/*
 * Releases a malloc'ed string; a null pointer does nothing.
 */
#include <cstdlib>

#include "tarv/str.h"

void TLIBCStrFree(char *str)
{
    free(str);
}

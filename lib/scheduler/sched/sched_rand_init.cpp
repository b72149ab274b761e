/*
 * Seeds rand() once per process from the clock plus the process id; later calls change nothing.
 */
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "tarv/sched.h"

void TARVSchedRandInit(void)
{
    static bool s_seeded = false;
    if (s_seeded)
        return;
    s_seeded = true;
    srand(static_cast<unsigned>(time(nullptr)) + static_cast<unsigned>(getpid()));
}

/* Preloaded into the updater by tests: the kernel's time zone is recorded in
 * "/tmp/kernel-tz" (minutes west, one line per call) instead of being set. */
#define _GNU_SOURCE
#include <stdio.h>
#include <sys/time.h>

int settimeofday(const struct timeval *tv, const struct timezone *tz)
{
    (void)tv;
    FILE *fp = fopen("/tmp/kernel-tz", "a");
    if (fp == NULL)
        return -1;
    fprintf(fp, "%d\n", tz != NULL ? tz->tz_minuteswest : -1);
    return fclose(fp) == 0 ? 0 : -1;
}

/* Preloaded into the updater by bench/update_bench.sh: times every sleep() the program
 * itself makes and appends "<seconds asked> <seconds spent>" to the file named by
 * TARV_BENCH_PAUSE_LOG, so that the benchmark subtracts the pauses as they really were.
 * The programs the updater starts do not inherit it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static char s_log[256];

__attribute__((constructor)) static void PauseTimeInit(void)
{
    const char *log = getenv("TARV_BENCH_PAUSE_LOG");
    if (log != NULL)
        snprintf(s_log, sizeof s_log, "%s", log);
    unsetenv("LD_PRELOAD");
    unsetenv("TARV_BENCH_PAUSE_LOG");
}

unsigned int sleep(unsigned int seconds)
{
    unsigned int (*real)(unsigned int) = (unsigned int (*)(unsigned int))dlsym(RTLD_NEXT, "sleep");
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    unsigned int left = real(seconds);
    clock_gettime(CLOCK_MONOTONIC, &end);
    if (s_log[0] != '\0') {
        char line[64];
        double spent = (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9;
        int n = snprintf(line, sizeof line, "%u %.6f\n", seconds, spent);
        int fd = open(s_log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            if (n > 0 && (size_t)n < sizeof line && write(fd, line, (size_t)n) < 0) {
                /* the run's figure then lacks this pause: the benchmark reports the count */
            }
            close(fd);
        }
    }
    return left;
}

/* Preloaded into the updater by tests: every sleep(3) passes at once and is recorded as a
 * line of "/run/sleeps": its seconds and, when SLEEP_RECORD_SHOWS names a file, a tab and
 * that file's first line as it was during the pause (what a watcher saw meanwhile). */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

unsigned int sleep(unsigned int seconds)
{
    char shown[256] = "";
    const char *path = getenv("SLEEP_RECORD_SHOWS");
    if (path != NULL) {
        FILE *fp = fopen(path, "re");
        if (fp != NULL) {
            if (fgets(shown, sizeof shown, fp) == NULL)
                shown[0] = '\0';
            fclose(fp);
        }
        shown[strcspn(shown, "\n")] = '\0';
    }
    char line[300];
    const int n = path != NULL ? snprintf(line, sizeof line, "%u\t%s\n", seconds, shown)
                               : snprintf(line, sizeof line, "%u\n", seconds);
    /* One write of the whole line with O_APPEND: a child's line never splits another. */
    const int fd = open("/run/sleeps", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        if (write(fd, line, (size_t)n) < 0) {
            /* nothing more to do: the test sees the pause missing */
        }
        close(fd);
    }
    return 0;
}

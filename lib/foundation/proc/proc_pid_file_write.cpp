#include <unistd.h>

#include <cstdio>

#include "tarv/proc.h"

int TLIBCProcPidFileWrite(const char *path)
{
    if (path == nullptr)
        return -1;
    FILE *fp = fopen(path, "w");
    if (fp == nullptr)
        return -1;
    int written = fprintf(fp, "%u\n", static_cast<unsigned>(getpid()));
    return fclose(fp) == 0 && written > 0 ? 0 : -1;
}

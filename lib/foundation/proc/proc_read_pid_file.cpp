#include <cstdio>

#include "tarv/proc.h"

int TLIBCProcReadPidFile(const char *path)
{
    if (path == nullptr)
        return -1;
    FILE *fp = fopen(path, "r");
    if (fp == nullptr)
        return -1;
    unsigned pid = 0;
    if (fscanf(fp, "%u\n", &pid) != 1)
        pid = 0;
    fclose(fp);
    return static_cast<int>(pid);
}

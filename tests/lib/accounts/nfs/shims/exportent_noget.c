/* An export library that lacks getexportent. */
void setexportent(const char *file, const char *mode)
{
    (void)file;
    (void)mode;
}

void endexportent(void) {}

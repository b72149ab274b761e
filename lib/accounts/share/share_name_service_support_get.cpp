#include "tarv/share.h"

int ShareNameServiceSupportGet(int serviceClass)
{
    // Read once per process: the factory defaults do not change while it runs.
    static struct {
        int cls;
        const char *key;
        int answer;
    } table[] = {
        {1, "supportweb", -1},     {2, "supportphoto", -1},    {4, "supportmediaservice", -1},
        {8, "netbkp", -1},         {16, "supportcamwatch", -1}, {32, "supportitunes", -1},
    };
    for (auto &row : table) {
        if (row.cls != serviceClass)
            continue;
        if (row.answer < 0)
            row.answer = ShareNameSupportKeyIsYes(row.key);
        return row.answer;
    }
    return 0;
}

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tarv/log.h"
#include "updater/config_steps.h"

namespace {

// Old logs were written little-endian whatever the box; read them the same way here.
uint32_t ReadLe(const unsigned char *p, int size)
{
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

constexpr size_t kFixedSize = 22;

// A record is one line of the text log whatever its strings hold: a line break or tab in
// them would start a forged line or field, and other control bytes would reach the
// terminal of whoever reads the log. A zero byte stays: it ends the string, as it did.
void OneLine(std::string &s)
{
    for (char &c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
        else if ((u != 0 && u < 0x20) || u == 0x7F)
            c = '?';
    }
}

}  // namespace

int UpdateLogRecordConvert(FILE *out, const void *body, size_t bodyLen)
{
    if (out == nullptr || body == nullptr || bodyLen < kFixedSize)
        return 0;
    const auto *b = static_cast<const unsigned char *>(body);
    const auto level = static_cast<int16_t>(ReadLe(b, 2));
    const auto when = static_cast<time_t>(ReadLe(b + 2, 4));
    const uint32_t code = ReadLe(b + 10, 4);
    const size_t lengths[6] = {ReadLe(b + 6, 2),  ReadLe(b + 8, 2),  ReadLe(b + 14, 2),
                               ReadLe(b + 16, 2), ReadLe(b + 18, 2), ReadLe(b + 20, 2)};
    std::string strings[6];
    size_t at = kFixedSize;
    for (int i = 0; i < 6; ++i) {
        if (lengths[i] > bodyLen - at)
            return 0;
        strings[i].assign(reinterpret_cast<const char *>(b + at), lengths[i]);
        at += lengths[i];
        OneLine(strings[i]);
    }

    char *text = TARVLogEventTextGet(code, "enu", strings[2].c_str(), strings[3].c_str(), strings[4].c_str(),
                                     strings[5].c_str());
    if (text == nullptr)
        return 0;
    if (text[0] != '\0') {
        const char *word = level == 3 ? "err" : level == 2 ? "warning" : "info";
        fprintf(out, "%s\t%s\t%s:\t%s\n", word, TARVLogTimeFormat(when), strings[1].c_str(), text);
    }
    free(text);
    return 0;
}

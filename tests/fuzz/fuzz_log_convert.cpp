// An old record log becomes its text log: whatever the records' strings hold, every
// record whose event has a text is exactly one line of four fields, in the ring's order.
//
// Input: one mode byte (bit 0: the ring wraps), then records as the old log holds them
// (2-byte little-endian length, then the body); the event code of each body is replaced
// by one of the few the test texts know, so that records get past the text lookup.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "updater/config_steps.h"

namespace {

constexpr uint32_t kCodes[] = {0x11100009, 0x11100001, 0x11100002, 0x11100003};  // the first has no text

void Le(std::string &out, uint32_t v, int size)
{
    for (int i = 0; i < size; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

unsigned Le16(const std::string &s, size_t at)
{
    return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
}

// Whether the conversion must give a line for this body.
bool GivesLine(const std::string &body)
{
    if (body.size() < 22)
        return false;
    size_t sum = 0;
    for (size_t at : {6, 8, 14, 16, 18, 20})
        sum += Le16(body, at);
    return sum <= body.size() - 22 && Le16(body, 10) != (kCodes[0] & 0xFFFF);
}

std::string ConvertOne(const std::string &body)
{
    char *buf = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buf, &size);
    fuzz::Check(out != nullptr, "open_memstream");
    UpdateLogRecordConvert(out, body.data(), body.size());
    fclose(out);
    std::string s(buf, size);
    free(buf);
    return s;
}

void Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    setenv("TZ", "UTC", 1);
    mkdir("/usr/tarv", 0755);
    mkdir("/usr/tarv/tarvsdk", 0755);
    mkdir("/usr/tarv/tarvsdk/texts", 0755);
    mkdir("/usr/tarv/tarvsdk/texts/enu", 0755);
    mkdir("/var/log", 0755);
    fuzz::WriteFile("/usr/tarv/tarvsdk/texts/enu/events",
                    "[11100000]\n11100001=disk @1 failed\n11100002=@1 to @2 by @3 at @4 (@1)\n"
                    "11100003=plain text\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    Setup();
    const bool wrap = (data[0] & 1) != 0;
    std::vector<std::string> records;  // whole records, length included
    for (size_t at = 1; at + 2 <= size;) {
        const unsigned len = data[at] | data[at + 1] << 8;
        if (len < 2 || len > size - at)
            break;
        std::string rec(reinterpret_cast<const char *>(data + at), len);
        if (len >= 2 + 14) {
            std::string code;
            Le(code, kCodes[static_cast<unsigned char>(rec[2 + 10]) % 4], 4);
            rec.replace(2 + 10, 4, code);
        }
        records.push_back(std::move(rec));
        at += len;
    }

    // Wrapped: the later half first at the area's start, a gap, then the earlier half up to
    // a zero length; the walk takes the earlier half from start, then the later one.
    const size_t split = wrap ? records.size() / 2 : records.size();
    std::string later, earlier;
    for (size_t i = 0; i < records.size(); ++i)
        (i < split ? earlier : later) += records[i];
    std::string file(8, '\0');
    if (later.empty()) {
        Le(file, 16, 4);
        Le(file, static_cast<uint32_t>(16 + earlier.size()), 4);
        file += earlier;
    } else {
        Le(file, static_cast<uint32_t>(16 + later.size() + 2), 4);
        Le(file, static_cast<uint32_t>(16 + later.size()), 4);
        file += later + std::string(2, '\0') + earlier + std::string(2, '\0');
    }

    std::string expected;
    size_t lines = 0;
    for (const auto &rec : records) {
        const std::string body = rec.substr(2);
        const std::string one = ConvertOne(body);
        const bool line = GivesLine(body);
        fuzz::Check(line ? !one.empty() : one.empty(), "a record's line is there when it should not be, or missing");
        if (!one.empty()) {
            fuzz::Check(one.back() == '\n' && one.find('\n') == one.size() - 1, "a record gives more than one line");
            size_t tabs = 0;
            for (char c : one)
                tabs += c == '\t';
            fuzz::Check(tabs == 3, "a record's line does not have exactly four fields");
            ++lines;
        }
        expected += one;
    }

    unlink("/var/log/tarvlog/tarvsys.log");
    fuzz::WriteFile("/var/log/tarvsys.log", file);
    fuzz::Check(UpdateLogConvert() == 0, "the conversion failed");
    const std::string text = fuzz::ReadFile("/var/log/tarvlog/tarvsys.log");
    size_t got = 0;
    for (char c : text)
        got += c == '\n';
    fuzz::Check(got == lines, "the text log's lines are not the records'");
    fuzz::Check(text == expected, "the text log is not the records' lines in the ring's order");
    fuzz::Check(access("/var/log/tarvsys.log", F_OK) != 0, "the old log stays");
    return 0;
}

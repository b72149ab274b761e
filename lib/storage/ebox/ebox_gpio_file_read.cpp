#include <cstdlib>
#include <string>
#include <string_view>

#include "ebox_internal.h"
#include "file/file_key_line.h"
#include "tarv/platform.h"

namespace tarv {

int EBoxGPIOFileRead(EBOX_HANDLE *h, int *pValue)
{
    if (h == nullptr || pValue == nullptr)
        return 0;
    char text[512];
    if (TARVPlatformGet()->eboxGpioRead(h->szGPIOPath, text, sizeof(text)) < 0)
        return 0;
    // The answer is read as a key=value file is, and its value takes at most 32 bytes.
    std::string value;
    bool found = false;
    std::string_view rest(text);
    while (!rest.empty() && !found) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (file::IsComment(line))
            continue;
        const file::KeyLine kl = file::SplitKeyLine(line);
        if (kl.key == "gpio") {
            value = kl.Value(line);
            found = true;
        }
    }
    if (!found || value.empty() || value.size() >= 32)
        return 0;
    // Text that holds no number is no answer, rather than a word of 0.
    char *end = nullptr;
    const unsigned long word = strtoul(value.c_str(), &end, 16);
    if (end == value.c_str())
        return 0;
    *pValue = static_cast<int>(word);
    return 1;
}

}  // namespace tarv

#include "file/file_key_line.h"

#include "common/error_keep.h"
#include "common/text.h"
#include "tarv/error.h"
#include "tarv/hash.h"
#include "tarv/str.h"

namespace tarv::file {

std::string_view TrimmedView(std::string_view text)
{
    return tarv::TrimSpaceView(text.substr(0, text.find('\0')));
}

KeyLine SplitKeyLine(std::string_view line)
{
    KeyLine kl;
    const size_t start = line.find_first_not_of('=');
    if (start == std::string_view::npos) {  // empty, or only "="
        kl.keyEnd = line.empty() ? std::string_view::npos : line.size() - 1;
        return kl;
    }
    kl.keyEnd = line.find('=', start);
    kl.key = TrimmedView(line.substr(start, kl.keyEnd == std::string_view::npos ? std::string_view::npos
                                                                             : kl.keyEnd - start));
    return kl;
}

std::string KeyLine::Value(std::string_view line) const
{
    return HasValue() ? Trimmed(line.substr(keyEnd + 1)) : std::string();
}

std::string_view KeyLine::Prefix(std::string_view line) const
{
    if (HasValue())
        return line.substr(0, keyEnd);
    const size_t end = line.find_last_not_of("\r\n");
    return line.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

int PairLineToHash(const std::string &line, TLIBSZLIST *&list, TLIBSZHASH **pHash)
{
    // A line without "=" or with an empty key is no pair; its refusal by the splitter is
    // not a failure of the caller, so the error record is kept as it was.
    {
        tarv::ErrorKeep keep;
        TLIBCSzListReset(list);
        if (TLIBCStrSepPair(line.c_str(), &list) != 0) {
            if (TLIBCErrGet() != TLIB_ERR_BAD_PARAMETER) {
                keep.Dismiss();
                return -1;
            }
            return 0;
        }
    }
    return TLIBCSzHashSetValue(pHash, TLIBCSzListGet(list, 0), TLIBCSzListGet(list, 1)) < 0 ? -1 : 1;
}

}  // namespace tarv::file

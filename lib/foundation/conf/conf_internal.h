// Shared by the system configuration functions.
#ifndef TARV_LIB_CONF_INTERNAL_H
#define TARV_LIB_CONF_INTERNAL_H

#include <string>

namespace tarv::conf {

// The platform's reader of one key of a key=value file.
inline constexpr const char kGetKeyValue[] = "/bin/get_key_value";

// Whether the first line that the platform's key reader prints for the key of the
// factory defaults begins with "yes" in any case. A reader that cannot be started, is
// killed or does not answer in time counts as no, after a log line.
bool DefaultsReaderSaysYes(const char *key);

// "/tmp/<key>" and its temporary name, when the key names one file there within the
// 63 bytes such paths were always given; false (0x0D00 recorded) otherwise.
bool TmpCopyPath(const char *key, const char *suffix, std::string &path);

}  // namespace tarv::conf

#endif

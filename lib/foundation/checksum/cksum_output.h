// Where the checksum tool's output of the current verification is kept.
#ifndef TARV_LIB_CKSUM_OUTPUT_H
#define TARV_LIB_CKSUM_OUTPUT_H

#include <string>

namespace tarv::cksum {

// The output file of the verification in progress; a fresh mkstemp file in /tmp, since a
// fixed name there could be a link planted to make root's redirection overwrite a file.
std::string &OutputPath();

}  // namespace tarv::cksum

#endif

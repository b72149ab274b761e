// Shared pieces of the flash-memory path: record names, the paths made from them and
// the dd line every write and backup uses.
#ifndef UPDATER_FLASH_FLASH_INTERNAL_H
#define UPDATER_FLASH_FLASH_INTERNAL_H

#include <cstdint>
#include <optional>
#include <string>

#include "updater/flash_patch.h"

namespace updt::flash {

// A record's name: at most its 16 bytes, whether or not they end in a NUL.
std::string FisName(const UPDT_FIS_ENTRY &entry);

// A name from flash becomes part of a path: refuses (logged for func) one that is
// empty, "." or "..", or holds "/".
bool NameUsable(const std::string &name, const char *func);

// "<patch directory>/<file>" and "<patch directory>/b@ckup/mtd_<name>" of the run.
std::string PatchFile(const UPDT_RUN &run, const std::string &file);
std::string BackupFile(const UPDT_RUN &run, const std::string &name);

// The length of a regular file (following links), or nothing when it does not exist.
std::optional<uint64_t> FileLength(const std::string &path);

// "/bin/dd if=<src> of=<dst> bs=16384", each path quoted.
std::string DdCommand(const std::string &src, const std::string &dst);

// Whole erase units of bytes, a partial unit counting as one.
inline uint64_t Units(uint64_t bytes, uint64_t eraseSize) { return (bytes + eraseSize - 1) / eraseSize; }

// One progress step of the copy and compare: adds n bytes and writes "P" 60 to 100.
void CopyProgressAdd(UPDT_RUN &run, uint64_t n);

}  // namespace updt::flash

#endif

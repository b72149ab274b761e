// Shared by the fuzz targets: scratch files and a quiet syslog.
#ifndef TARV_TESTS_FUZZ_SUPPORT_H
#define TARV_TESTS_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Splits the input at each "\x01" byte into at most n pieces (the last one keeps the rest).
std::vector<std::string> Split(const uint8_t *data, size_t size, size_t n);

// Writes the file whole (created or truncated, mode 0644); aborts on failure.
void WriteFile(const std::string &path, std::string_view content);

// The file's content, or "<absent>".
std::string ReadFile(const std::string &path);

// A fresh scratch directory of this process, made once.
const std::string &ScratchDir();

// Writes the factory defaults that name the disk ports, so that "/dev/sda" ... read as
// internal disks (the super block reader and writer refuse a disk of no port).
void WritePortDefaults();

// Stops the run with a message when the check fails: a finding.
void Check(bool ok, const char *what);

}  // namespace fuzz

#endif

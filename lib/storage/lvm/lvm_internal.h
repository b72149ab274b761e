// Helpers shared by the LVM queries: running a tool for its output, splitting its lines
// and copying fields into the records' fixed buffers.
#ifndef TARV_LIB_LVM_INTERNAL_H
#define TARV_LIB_LVM_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/lvm.h"

namespace tarv::lvm {

inline constexpr char kVgs[] = "/sbin/vgs";
inline constexpr char kPvs[] = "/sbin/pvs";
inline constexpr char kLvs[] = "/sbin/lvs";
inline constexpr char kVgchange[] = "/sbin/vgchange";

// Runs an LVM tool without a shell and gives what it printed. False when it could not be
// started, was killed, did not end in time, or printed more than a query can hold (a cut
// listing would be read as a shorter one).
bool ToolOutput(const std::vector<std::string> &argv, std::string &out);

// The lines of a tool's output, without their newlines.
std::vector<std::string_view> Lines(std::string_view out);

// Splits text at any of the delimiter characters; consecutive delimiters count as one,
// so empty fields vanish.
std::vector<std::string_view> Fields(std::string_view text, std::string_view delims);

// Blanks and tabs off both ends.
std::string_view TrimBlanks(std::string_view text);

// Copies text into a fixed field, cut to its size and always terminated.
void CopyCut(char *dst, std::size_t size, std::string_view text);

// The decimal digits at the start of text ("1073741824B" gives 1073741824); 0 when there
// are none, the largest value when they overflow.
uint64_t LeadingDecimal(std::string_view text);

// Whether a command text fits the platform's buffer of bufSize bytes with its NUL: one
// that does not is refused, never run cut.
inline bool Fits(const std::string &cmd, std::size_t bufSize) { return cmd.size() < bufSize; }

// One line of the group listing into a record, with the group's PVs and LVs; 0, or -1
// when the line is not a group's.
int LVMVGSBLineParse(std::string_view line, LVM_VG_SB *sb);

// The command tools.
inline constexpr char kLvextend[] = "/sbin/lvextend";
inline constexpr char kLvremove[] = "/sbin/lvremove";
inline constexpr char kPvcreate[] = "/sbin/pvcreate";
inline constexpr char kPvremove[] = "/sbin/pvremove";
inline constexpr char kVgextend[] = "/sbin/vgextend";
inline constexpr char kVgremove[] = "/sbin/vgremove";
inline constexpr char kLvm[] = "/sbin/lvm";
inline constexpr char kDmsetup[] = "/sbin/dmsetup";
inline constexpr char kRm[] = "/bin/rm";
inline constexpr char kUmount[] = "/bin/umount";

// Command returns this for a command that did not fit its buffer and did not run.
inline constexpr int kNotRun = -2;

// Runs one command without a shell, its output on "/dev/null" or onto outFd. line
// receives the command as the platform writes it (the arguments and the redirection),
// for the log; a line that does not fit bufSize is refused and nothing runs. The exit
// status, -1 for a program killed, lost or never started, or kNotRun.
int Command(const std::vector<std::string> &argv, std::size_t bufSize, std::string &line,
            const char *redirect = " > /dev/null 2>&1", int outFd = -1);

// The exact form "/dev/vg<N>" of a VG path, as TARVLVMPathParse gives it back.
bool IsVGPath(const char *vgPath);

// Runs "/sbin/vgchange <flag> <vgPath>" for activation; 0 or -1.
int VGChange(const char *flag, const char *vgPath);

}  // namespace tarv::lvm

#endif

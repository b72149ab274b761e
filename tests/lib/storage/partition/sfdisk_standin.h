// A stand-in for the platform's "/sbin/sfdisk" over per-disk partition tables that a
// test writes as small text files in the sandbox. The machine's own sfdisk lacks the
// platform tool's options and must never run in these tests.
#ifndef TARV_TESTS_PARTITION_SFDISK_STANDIN_H
#define TARV_TESTS_PARTITION_SFDISK_STANDIN_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tarv_test.h"

namespace sfdisktest {

// One table file per disk name: one line "number start size type" per partition, the
// type in hexadecimal ("fd", "83").
inline const char kTableDir[] = "/tmp/sfdisk.tables";

struct Partition {
    int number;
    uint64_t start, size;
    unsigned type;
};

inline std::string TablePath(const std::string &disk)
{
    const std::string name = disk.compare(0, 5, "/dev/") == 0 ? disk.substr(5) : disk;
    return std::string(kTableDir) + "/" + name;
}

// The disk's table as the stand-in will list it; an empty list is a disk without
// partitions.
inline void Table(const std::string &disk, const std::vector<Partition> &parts)
{
    tarvtest::MakeDirs(kTableDir);
    std::string text;
    for (const Partition &p : parts) {
        char line[96];
        snprintf(line, sizeof(line), "%d %llu %llu %x\n", p.number, static_cast<unsigned long long>(p.start),
                 static_cast<unsigned long long>(p.size), p.type);
        text += line;
    }
    tarvtest::WriteFile(TablePath(disk), text);
}

// Partitions 1 and 2 of a layout row (start and size of each, one type for both or
// two types).
inline void SystemPartitions(const std::string &disk, uint64_t start1, uint64_t size1, uint64_t start2,
                             uint64_t size2, unsigned type1, unsigned type2)
{
    Table(disk, {{1, start1, size1, type1}, {2, start2, size2, type2}});
}

// Forgets the calls a stand-in recorded so far (the support library keeps them under
// "/tmp/.standin", one directory per program path with "/" as "_").
inline void ForgetCalls(const tarvtest::StandIn &s)
{
    std::string id = s.path();
    for (char &c : id)
        if (c == '/')
            c = '_';
    tarvtest::RemoveAll("/tmp/.standin/" + id + "/calls");
    tarvtest::MakeDirs("/tmp/.standin/" + id + "/calls");
}

// "-l -uS -N<n> /dev/<disk>" prints the platform's line for partition n
// ("/dev/sda1   63   4980149   4980087  fd  Linux"), or nothing with status 1.
// The commands that change a table apply to the disk's table file (the disk is the last
// argument):
// - "-N<n>" with "-j<gap>" (after the end of partition n-1, or sector 0) or "-o<start>",
//   "-z<size>" ("-1": to the end of the disk) and "-t<type>" sets partition n; with "-D"
//   it deletes partition n;
// - "--fast-delete -1" deletes every entry, "--fast-delete <a>:<b>" entries a to b;
// - "-M1" writes the MS-DOS signature into sector 0 of the disk and keeps the entries.
// before: shell lines run first (after the call is recorded), to fail a chosen call.
// Each install starts with no calls recorded.
inline tarvtest::StandIn Install(const std::string &before = "")
{
    tarvtest::StandIn sfdisk = tarvtest::InstallStandIn("/sbin/sfdisk");
    ForgetCalls(sfdisk);
    sfdisk.Script(std::string("t='") + kTableDir +
                  "'\n" + before +
                  "\n"
                  "if [ \"$1\" = -l ] && [ \"$2\" = -uS ]; then\n"
                  "  n=${3#-N}; dev=$4; f=\"$t/${dev#/dev/}\"\n"
                  "  [ -f \"$f\" ] || exit 1\n"
                  "  while read num start size type; do\n"
                  "    if [ \"$num\" = \"$n\" ]; then\n"
                  "      printf '%s%s %12s %12s %12s  %s  Linux\\n' \"$dev\" \"$n\" \"$start\" "
                  "\"$((start + size - 1))\" \"$size\" \"$type\"\n"
                  "      exit 0\n"
                  "    fi\n"
                  "  done < \"$f\"\n"
                  "  exit 1\n"
                  "fi\n"
                  "[ $# -gt 0 ] || exit 1\n"
                  "for dev; do :; done\n"
                  "mkdir -p \"$t\"; f=\"$t/${dev#/dev/}\"; [ -f \"$f\" ] || : > \"$f\"\n"
                  // keep: the entries whose number is outside lo..hi
                  "keep() { while read num rest; do if [ \"$num\" -lt \"$1\" ] || [ \"$num\" -gt \"$2\" ]; then "
                  "echo \"$num $rest\"; fi; done < \"$f\" > \"$f.new\"; }\n"
                  "case \"$1\" in\n"
                  "--fast-delete)\n"
                  "  if [ \"$2\" = -1 ]; then keep 1 1000000; else keep \"${2%:*}\" \"${2#*:}\"; fi\n"
                  "  mv \"$f.new\" \"$f\"; exit 0;;\n"
                  "-M1)\n"
                  "  printf '\\125\\252' | dd of=\"$dev\" bs=1 seek=510 conv=notrunc status=none || exit 1\n"
                  "  exit 0;;\n"
                  "esac\n"
                  "n=; j=; o=; z=; ty=; del=\n"
                  "for a; do case \"$a\" in -N*) n=${a#-N};; -j*) j=${a#-j};; -o*) o=${a#-o};; -z*) z=${a#-z};;"
                  " -t*) ty=${a#-t};; -D) del=1;; esac; done\n"
                  "[ -n \"$n\" ] || exit 1\n"
                  "if [ -n \"$del\" ]; then keep \"$n\" \"$n\"; mv \"$f.new\" \"$f\"; exit 0; fi\n"
                  "if [ -n \"$o\" ]; then start=$o; else\n"
                  "  start=0\n"
                  "  while read num s z2 rest; do [ \"$num\" = $((n - 1)) ] && start=$((s + z2)); done < \"$f\"\n"
                  "  start=$((start + j))\n"
                  "fi\n"
                  "if [ \"$z\" = -1 ]; then size=$(( $(/usr/sbin/blockdev --getsz \"$dev\") - start )); else size=$z; fi\n"
                  "keep \"$n\" \"$n\"; echo \"$n $start $size $ty\" >> \"$f.new\"\n"
                  "sort -n \"$f.new\" > \"$f\"; rm -f \"$f.new\"\n"
                  "exit 0");
    return sfdisk;
}

// The disk's table as the stand-in holds it.
inline std::vector<Partition> Entries(const std::string &disk)
{
    std::vector<Partition> parts;
    if (!tarvtest::Exists(TablePath(disk)))
        return parts;
    const std::string text = tarvtest::ReadFile(TablePath(disk));
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        Partition p{};
        unsigned long long start = 0, size = 0;
        if (sscanf(text.substr(pos, end - pos).c_str(), "%d %llu %llu %x", &p.number, &start, &size, &p.type) == 4) {
            p.start = start;
            p.size = size;
            parts.push_back(p);
        }
        pos = end + 1;
    }
    return parts;
}

}  // namespace sfdisktest

#endif

// The line search shared by the line readers and writers.
#ifndef TARV_LIB_FILE_LINE_H
#define TARV_LIB_FILE_LINE_H

#include <string>

namespace tarv::file {

struct FoundLine {
    int number = 0;    // from 1; 0 when no line matches
    std::string line;  // with its newline when it has one
};

// Looks for the counted line of the pattern (TLIBCFileLineMatch with the flags): the first,
// or with TLIB_FILE_MATCH_LAST the last. Returns false when the file cannot be searched:
// *openErr then holds the errno of a failed open with the error record untouched, or 0
// with the record set (0x2700 status, 0x0A00 read).
bool FindLine(const char *path, const char *pattern, int flags, FoundLine *found, int *openErr);

}  // namespace tarv::file

#endif

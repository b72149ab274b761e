#include <unistd.h>

#include <new>
#include <string>

#include "common/guard.h"
#include "common/log.h"
#include "file/file_rewrite.h"
#include "file/file_section.h"
#include "tarv/error.h"
#include "tarv/file.h"

using namespace tarv::file;

// Appends in place rather than through a temporary file: a section added at the end
// leaves every earlier byte of the file where it was.
int TLIBCFileAddSection(const char *path, const char *name, TLIBSZHASH *hash, const char *lineFormat)
{
    if (path == nullptr || name == nullptr) {
        TLIBC_ERR_SET(TLIB_ERR_BAD_PARAMETER);
        return -1;
    }
    return tarv::OrOutOfMemory(-1, [&] {
        // Made before anything is written, so that a refused name, pair or format leaves the
        // file as it was.
        std::string section;
        if (!SectionText(name, hash, lineFormat, section))
            return -1;

        struct stat st;
        int err = 0;
        bool statFailed = false, created = false;
        FilePtr fp = OpenAppend(path, 0644, &st, &err, &statFailed, &created);
        if (!fp) {
            TLIBC_ERR_SET(statFailed ? TLIB_ERR_STAT : TLIB_ERR_OPEN);
            return -1;
        }
        LineReader reader(fp.get());
        std::string line;
        bool endsInNewline = false;  // an empty file, too, gets a newline first
        while (reader.Next(line)) {
            if (IsHeaderOf(line, name))
                return 0;
            endsInNewline = line.back() == '\n';
        }
        if (reader.Failed()) {
            TLIBC_ERR_SET(TLIB_ERR_READ);
            return -1;
        }
        if (fseek(fp.get(), 0, SEEK_END) != 0 || (!endsInNewline && fputc('\n', fp.get()) == EOF) ||
            fwrite(section.data(), 1, section.size(), fp.get()) != section.size() || fflush(fp.get()) != 0 ||
            fsync(fileno(fp.get())) != 0) {
            TLIBC_ERR_SET(TLIB_ERR_WRITE);
            return -1;
        }
        if (fclose(fp.release()) != 0) {
            TLIBC_ERR_SET(TLIB_ERR_WRITE);
            return -1;
        }
        return 1;
    });
}

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/fd.h"
#include "file/file_rewrite.h"
#include "tarv/proc.h"

int TLIBCProcPidFileWrite(const char *path)
{
    if (path == nullptr)
        return -1;
    // Pid files lie in shared places such as "/tmp": a planted link or FIFO or another
    // user's file is replaced, never written through.
    tarv::UniqueFd fd(tarv::file::OpenOutput(path, O_WRONLY, tarv::file::OutputOpen::kTruncate, 0644));
    if (!fd)
        return -1;
    const std::string text = std::to_string(static_cast<unsigned>(getpid())) + "\n";
    return tarv::WriteAll(fd.get(), text.data(), text.size()) && fd.close() ? 0 : -1;
}

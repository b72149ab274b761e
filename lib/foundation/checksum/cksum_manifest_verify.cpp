/*
 * Checks the files of a directory against its manifest, line by line, and stops at the first that
 * differs. For each line the checksum tool's answer goes into a temporary file, the sampler reads
 * a few bytes at the recorded place, and TARVCksumResultCompare reads the temporary file back.
 * That file's name travels through the shared string of OutputPath, which is set before the loop
 * and restored after it. Running totals of the data lines are held against the '#' trailer.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/guard.h"
#include "cksum_output.h"
#include "common/fd.h"
#include "file/rewrite.h"
#include "proc/run.h"
#include "tarv/checksum.h"

namespace {

// Numeric fields: their leading decimal digits, as the 32-bit values the tool wrote.
int32_t Number(const char *text) { return static_cast<int32_t>(strtol(text, nullptr, 10)); }

struct Totals {
    int64_t length = 0, key = 0, sum = 0;
};

// The text after '#' must be the word and three totals. Data lines with lengths 10 and 20, keys 13
// and 25 and sums 300 and 400 need "# Tarvcksum 30 38 700".
bool TrailerMatches(const char *line, const Totals &t)
{
    char word[16];
    long long length, key, sum;
    return sscanf(line + 1, " %15s %lld %lld %lld", word, &length, &key, &sum) == 4 &&
           strcmp(word, "Tarvcksum") == 0 && length == t.length && key == t.key && sum == t.sum;
}

// A checksum of the largest boot image takes seconds; an hour means it hangs.
constexpr int kToolTimeoutMs = 3600 * 1000;

// Writes what the checksum tool says of the file into the output file.
int ChecksumOutput(const std::string &file, const struct stat &st, const std::string &out)
{
    // Devices, FIFOs and links are not given to the tool. Echo prints a line of the same form
    // instead, with checksum 0 and the length the sampler reports: 0, or the link's own size.
    tarv::proc::RunSpec spec;
    if (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))
        spec.argv = {"/bin/echo", "0 0"};
    else if (S_ISLNK(st.st_mode))
        spec.argv = {"/bin/echo", "0 " + std::to_string(st.st_size)};
    else
        spec.argv = {TARV_CKSUM_TOOL, "-o", "3", file};
    // The tool's output file is reused for every line, written over as the tool runs.
    tarv::UniqueFd fd(tarv::file::OpenOverwrite(out.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd)
        return TARV_CKSUM_ERR_TOOL;
    spec.out = tarv::proc::RunOut::kFd;
    spec.outFd = fd.get();
    spec.timeoutMs = kToolTimeoutMs;
    return tarv::proc::Run(spec).Succeeded() && fd.close() ? 0 : TARV_CKSUM_ERR_TOOL;
}

// One data line: 0 when the file matches it.
int VerifyLine(const char *dir, const char *line, const std::string &out, int32_t values[3])
{
    char checksum[16], length[16], name[256], key[16], sum[16];
    if (sscanf(line, "%15s %15s %255s %15s %15s", checksum, length, name, key, sum) != 5)
        return TARV_CKSUM_ERR_MISMATCH;
    char path[256];
    int n = snprintf(path, sizeof(path), "%s/%s", dir, name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(path))
        return TARV_CKSUM_ERR_STAT;
    struct stat st;
    if (lstat(path, &st) != 0)
        return TARV_CKSUM_ERR_STAT;
    if (int r = ChecksumOutput(path, st, out); r != 0)
        return r;
    // The key is the sample offset plus the file's length, and the sampler subtracts the length
    // again: for a 100-byte file, key 140 means the bytes from offset 40.
    int offset = Number(key), sampleSum = 0, sampleLength = 0;
    if (int r = TARVCksumFileSampleGet(path, &offset, &sampleSum, &sampleLength); r != 0)
        return r;
    if (sampleSum != Number(sum) || sampleLength != Number(length))
        return TARV_CKSUM_ERR_MISMATCH;
    // This reads the output file, so it must follow ChecksumOutput for the same line.
    if (int r = TARVCksumResultCompare(checksum, length); r != 0)
        return r;
    values[0] = Number(length);
    values[1] = Number(key);
    values[2] = Number(sum);
    return 0;
}

}  // namespace

int TARVCksumManifestVerify(const char *dir, int requireTrailer)
{
    if (dir == nullptr || *dir == '\0')
        return TARV_CKSUM_ERR_PATH;
    char manifest[256];
    int n = snprintf(manifest, sizeof(manifest), "%s/%s", dir, TARV_CKSUM_MANIFEST);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(manifest))
        return TARV_CKSUM_ERR_OPEN;
    tarv::FilePtr fp(fopen(manifest, "re"));
    if (fp == nullptr)
        return TARV_CKSUM_ERR_OPEN;

    // mkstemp creates the file under an unused name; only the name is needed here, as
    // ChecksumOutput opens it again for each line.
    char outTemplate[] = "/tmp/cksum.tmp.XXXXXX";
    int outFd = mkstemp(outTemplate);
    if (outFd < 0)
        return TARV_CKSUM_ERR_OPEN;
    close(outFd);
    std::string &out = tarv::cksum::OutputPath();
    const std::string previous = out;
    // TARVCksumResultCompare gets no path argument and finds the file through this string.
    out = outTemplate;

    Totals totals;
    bool verified = false, trailer = false;
    int result = 0;
    char line[512];
    // Errors leave the loop through result rather than by returning, so that the temporary file is
    // removed and the previous path restored.
    while (result == 0 && fgets(line, sizeof(line), fp.get()) != nullptr) {
        if (line[0] == '\n' || line[0] == '\0') {
            result = TARV_CKSUM_ERR_MISMATCH;
        } else if (line[0] == '#') {
            if (TrailerMatches(line, totals))
                trailer = true;
            else
                result = TARV_CKSUM_ERR_MISMATCH;
            // The trailer ends the manifest; nothing after it is read.
            break;
        } else {
            int32_t values[3];
            result = VerifyLine(dir, line, out, values);
            if (result != 0)
                break;
            verified = true;
            // A last line without its newline is verified but not counted in the totals.
            if (feof(fp.get()) || ferror(fp.get()))
                break;
            totals.length += values[0];
            totals.key += values[1];
            totals.sum += values[2];
        }
    }
    fp.reset();
    unlink(out.c_str());
    out = previous;

    if (result != 0)
        return result;
    if (requireTrailer && !trailer)
        return TARV_CKSUM_ERR_MISMATCH;
    // At least one data line must have been verified: an empty manifest, or one with only a
    // trailer of zeros, is a mismatch.
    return verified ? 0 : TARV_CKSUM_ERR_MISMATCH;
}

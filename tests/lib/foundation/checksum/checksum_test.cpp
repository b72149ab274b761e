/*
 * Checks the checksum library against manifests whose right answers come from the real cksum
 * program and from sums worked by hand. The fixture lays down two small files and builds the
 * manifest lines that describe them. Its tests add files, alter those lines or replace the tool,
 * then write the manifest into the directory and have the library verify it. A manifest line holds
 * checksum, length, name, key and sample sum, and a trailer holds the totals. The sampling tests
 * skip the manifest and call the sample function directly, to pin how a key becomes an offset.
 */
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "planted.h"
#include "tarv/checksum.h"
#include "tarv_test.h"

using tarvtest::ReadFile;
using tarvtest::WriteFile;

namespace {

const std::string kDir = "/tmp/bootmnt";

std::string Crc(const std::string &path)
{
    std::string out = tarvtest::Run({"/usr/libexec/cksum.real", path}).out;
    // The tool prints the checksum first, so the text before the first blank is the manifest's
    // first field.
    return out.substr(0, out.find(' '));
}

class Manifest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tarvtest::InstallCksumTool();
        tarvtest::MakeDirs(kDir);
        // Files must exist before Crc runs on them. The key is reduced by the length, 19 % 10 = 9,
        // and four bytes from 9 would pass the end, so the offset drops by 4 to 5 and the sum is
        // 53+54+55+56 = 218.
        WriteFile(kDir + "/zImage", "0123456789");  // key 19: offset 9, moved to 5: '5'..'8'
        WriteFile(kDir + "/rd.gz", "abc");          // key 3: offset 0, all three bytes
        zImage = Crc(kDir + "/zImage") + " 10 zImage 19 218\n";
        rd = Crc(kDir + "/rd.gz") + " 3 rd.gz 3 294\n";
    }
    int Verify(const std::string &manifest, int requireTrailer = 0)
    {
        WriteFile(kDir + "/checksum.tarv", manifest);
        return TARVCksumManifestVerify(kDir.c_str(), requireTrailer);
    }
    std::string zImage, rd;
    // Totals for zImage and rd together: lengths 10+3, keys 19+3, sums 218+294.
    const std::string trailer = "# Tarvcksum 13 22 512\n";
};

}  // namespace

TEST_F(Manifest, VerifiesFilesOfEveryType)
{
    WriteFile(kDir + "/empty", "");
    ASSERT_EQ(symlink("zImage", (kDir + "/link").c_str()), 0);  // target text of 6 bytes
    ASSERT_EQ(mkfifo((kDir + "/fifo").c_str(), 0644), 0);
    ASSERT_EQ(mknod((kDir + "/chr").c_str(), S_IFCHR | 0644, makedev(1, 3)), 0);
    ASSERT_EQ(mknod((kDir + "/blk").c_str(), S_IFBLK | 0644, makedev(7, 0)), 0);
    std::string lines = zImage + rd + Crc(kDir + "/empty") + " 0 empty 0 2767\n" + "0 6 link 10 4\n" +
                        "0 0 fifo 999 1824\n" + "0 0 chr 0 1814\n" + "0 0 blk 0 2552\n";
    // Totals of lengths, keys and sums: 10+3+0+6 = 19, 19+3+0+10+999 = 1031, 218+294+2767+4+1824+1814+2552.
    std::string all = lines + "#\tTarvcksum 19 1031 9473\n";
    EXPECT_EQ(Verify(all, 1), 0);
    // Relies on the manifest, trailer included, that the line above left in the directory; the
    // next Verify overwrites it.
    EXPECT_EQ(TARVCksumDirVerify(kDir.c_str()), 0);
    EXPECT_EQ(Verify(lines, 0), 0);
    EXPECT_EQ(Verify(lines, 1), TARV_CKSUM_ERR_MISMATCH) << "a required trailer is missing";
}

TEST_F(Manifest, RejectsWhatDoesNotMatch)
{
    // The altered lines keep the true checksum, cut from zImage, so that just the one field under
    // test is wrong. Key 5 is below the length 10 and gets the offset error instead of a mismatch.
    struct Case {
        std::string manifest;
        int result;
    } cases[] = {
        {zImage + rd + trailer, 0},
        {"1 10 zImage 19 218\n", TARV_CKSUM_ERR_MISMATCH},                   // checksum
        {zImage.substr(0, zImage.find(' ')) + " 11 zImage 19 218\n", TARV_CKSUM_ERR_MISMATCH},  // length
        {zImage.substr(0, zImage.find(' ')) + " 10 zImage 19 219\n", TARV_CKSUM_ERR_MISMATCH},  // sample
        {zImage.substr(0, zImage.find(' ')) + " 10 zImage 5 218\n", TARV_CKSUM_ERR_OFFSET},
        {zImage + "0 4 missing 4 0\n", TARV_CKSUM_ERR_STAT},
        {zImage + "\n" + rd, TARV_CKSUM_ERR_MISMATCH},                       // empty line
        {zImage + "3 10 zImage\n", TARV_CKSUM_ERR_MISMATCH},                 // a field missing
        {zImage + rd + "# Tarvcksum 13 22 513\n", TARV_CKSUM_ERR_MISMATCH},  // wrong totals
        {zImage + "# Othercksum 10 19 218\n", TARV_CKSUM_ERR_MISMATCH},
        {"# Tarvcksum 0 0 0\n", TARV_CKSUM_ERR_MISMATCH},                    // nothing verified
        {"", TARV_CKSUM_ERR_MISMATCH},
        // The trailer ends the check: what follows it is not read.
        {zImage + rd + trailer + "garbage\n", 0},
        // A last line without its newline is verified but not counted.
        {zImage + rd.substr(0, rd.size() - 1), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Verify(c.manifest), c.result) << c.manifest;

    EXPECT_EQ(TARVCksumDirVerify(nullptr), TARV_CKSUM_ERR_PATH);
    EXPECT_EQ(TARVCksumDirVerify(""), TARV_CKSUM_ERR_PATH);
    EXPECT_EQ(TARVCksumDirVerify("/no/such/dir"), TARV_CKSUM_ERR_OPEN);
}

TEST_F(Manifest, FileNamesStayOneWordAndOutputNeverFollowsALink)
{
    // A shell given this name unquoted would end the command at the semicolon and run false, so a
    // result of 0 shows that the name arrived whole.
    WriteFile(kDir + "/a;false", "0123456789");
    WriteFile("/etc/victim", "keep");
    ASSERT_EQ(symlink("/etc/victim", "/tmp/cksum.tmp"), 0);
    EXPECT_EQ(Verify(Crc(kDir + "/a;false") + " 10 a;false 19 218\n"), 0);
    EXPECT_EQ(ReadFile("/etc/victim"), "keep");
}

TEST_F(Manifest, APlantedOutputFileIsNeverBelieved)
{
    // Another user's "/tmp/cksum.tmp" (a link to root's file holding the answer the caller
    // wants, a FIFO, the user's own such file, a directory) is no checksum output: the
    // comparison neither reads it nor hangs on it, and a verification goes on without it.
    const std::string sum = Crc(kDir + "/zImage");
    for (const tarvtest::PlantCase &c : tarvtest::AllPlants()) {
        SCOPED_TRACE(c.what);
        tarvtest::RemoveAll("/tmp/cksum.tmp");
        // The planted text is exactly what the comparison below looks for, so reading it would
        // return 0 and not the open error.
        ASSERT_TRUE(tarvtest::PlantAt("/tmp/cksum.tmp", c.plant, sum + " 10\n"));
        WriteFile(tarvtest::kVictim, sum + " 10\n");
        EXPECT_EQ(TARVCksumResultCompare(sum.c_str(), "10"), TARV_CKSUM_ERR_OPEN);
        EXPECT_EQ(Verify(zImage), 0);
        EXPECT_EQ(ReadFile(tarvtest::kVictim), sum + " 10\n");
    }
    tarvtest::RemoveAll("/tmp/cksum.tmp");
    // The same text in a plain file made by the test itself is accepted, which shows that the
    // refusals above came from how the file was planted and not from its content.
    WriteFile("/tmp/cksum.tmp", sum + " 10\n", 0600);
    EXPECT_EQ(TARVCksumResultCompare(sum.c_str(), "10"), 0);
}

TEST_F(Manifest, FailingToolIsReported)
{
    // SetUp has already taken the real checksums, so the failing script is met by the library
    // alone.
    WriteFile(TARV_CKSUM_TOOL, "#!/bin/sh\nexit 1\n", 0755);
    EXPECT_EQ(Verify(zImage), TARV_CKSUM_ERR_TOOL);
}

TEST(CksumSample, MovesTheOffsetInsideTheFile)
{
    WriteFile("/tmp/f10", "0123456789");
    WriteFile("/tmp/f2", "AB");
    struct Case {
        const char *path;
        int key, offset, sum, result;
    } cases[] = {
        {"/tmp/f10", 10, 0, '0' + '1' + '2' + '3', 0},
        {"/tmp/f10", 16, 6, '6' + '7' + '8' + '9', 0},  // exactly fits
        {"/tmp/f10", 17, 3, '3' + '4' + '5' + '6', 0},  // o + 4 > n, o >= 4
        {"/tmp/f10", 12, 2, '2' + '3' + '4' + '5', 0},
        {"/tmp/f10", 9, 0, 0, TARV_CKSUM_ERR_OFFSET},
        {"/tmp/f2", 3, 0, 'A' + 'B', 0},  // o < 4 and n < 4
        {"/tmp/none", 3, 0, 0, TARV_CKSUM_ERR_STAT},
    };
    for (const auto &c : cases) {
        // The offset argument works both ways: it goes in as the key and comes back as the
        // position sampled. For key 17 and length 10, 17 % 10 = 7, and 7 + 4 passes the end, so 3
        // comes back.
        int offset = c.key, sum = -1, length = -1;
        EXPECT_EQ(TARVCksumFileSampleGet(c.path, &offset, &sum, &length), c.result) << c.path << " " << c.key;
        if (c.result == 0) {
            EXPECT_EQ(offset, c.offset) << c.key;
            EXPECT_EQ(sum, c.sum) << c.key;
        }
    }
}

TEST(CksumSample, LargeFilesKeepTheirSizeAndNeverDivideByZero)
{
    // Sparse files: 4 GiB would read as empty in 32 bits, 3 GiB as negative.
    const off_t gib = off_t{1} << 30;
    struct Case {
        const char *path;
        off_t size;
        int key, result;
    } cases[] = {
        {"/tmp/big4", 4 * gib, -1, TARV_CKSUM_ERR_MISMATCH},
        {"/tmp/big4", 4 * gib, 100, TARV_CKSUM_ERR_OFFSET},
        {"/tmp/big3", 3 * gib, 100, TARV_CKSUM_ERR_OFFSET},
        {"/tmp/big3", 3 * gib, -5, TARV_CKSUM_ERR_MISMATCH},
        {"/tmp/big2", 2 * gib - 10, 2147483646, 0},  // the largest that fits: offset 8
    };
    for (const auto &c : cases) {
        WriteFile(c.path, "");
        // Extending by truncate leaves a hole that takes no disk space and reads as zeros, hence
        // the sample sum of 0. For the last case 2147483646 % 2147483638 = 8.
        ASSERT_EQ(truncate(c.path, c.size), 0);
        int offset = c.key, sum = -1, length = -1;
        EXPECT_EQ(TARVCksumFileSampleGet(c.path, &offset, &sum, &length), c.result) << c.path << " " << c.key;
        if (c.result == 0) {
            EXPECT_EQ(length, 2147483638);
            EXPECT_EQ(offset, 8);
            EXPECT_EQ(sum, 0);
        }
    }

    // A file that is neither empty nor has bytes (a socket) and a random key.
    const char *sock = "/tmp/sample.sock";
    // A socket node reports size 0, so reducing a key by its length would divide by zero.
    ASSERT_EQ(mknod(sock, S_IFSOCK | 0644, 0), 0);
    int offset = -1, sum = -1, length = -1;
    EXPECT_EQ(TARVCksumFileSampleGet(sock, &offset, &sum, &length), TARV_CKSUM_ERR_MISMATCH);
}

TEST_F(Manifest, ARandomKeyOnAHugeFileIsAFailedVerification)
{
    WriteFile(kDir + "/big", "");
    ASSERT_EQ(truncate((kDir + "/big").c_str(), off_t{4} << 30), 0);
    // The script reports checksum 0 and length 0, as the manifest line does, which leaves the
    // sample with key -1 to decide the result.
    WriteFile(TARV_CKSUM_TOOL, "#!/bin/sh\necho \"0 0 $3\"\n", 0755);  // not reading 4 GiB
    EXPECT_EQ(Verify("0 0 big -1 0\n"), TARV_CKSUM_ERR_MISMATCH);
}

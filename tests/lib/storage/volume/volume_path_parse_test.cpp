/*
 * Checks the two parsers of volume paths, which work on the text alone. One cuts a path down to
 * the root of its volume and gives the kind; the other gives the number and kind of a mount path.
 * They differ in what they accept and in their results: the first returns 0 or -1, the second 1 or
 * 0, with -1 for null arguments. Both suites are tables of paths, and they also check that a
 * refused path leaves the output as it was.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <syslog.h>

#include <cstring>
#include <string>

#include "tarv/error.h"
#include "tarv/volume.h"
#include "tarv_test.h"

namespace {

// Longer than PATH_MAX, which is 4096 on Linux: a long rest behind an internal root does no harm,
// but as the share folder of a USB path it is refused.
const std::string kLongName(5000, 'u');
// Too large for any integer type, so the digits cannot be converted first and checked for their
// range afterwards.
const std::string kLongNumber(5000, '9');

// An internal root ends after its number, or after ".snap_" with a number; ".snap_x" falls back to
// the plain volume. An external root includes the share folder. USB needs a port number and
// refuses "usbshare1" without a second number, whereas "/volumeSATA" without a port number is
// accepted and there "satashare1" is cut to "satashare". The largest number is 2147483647; one
// more is refused.
TEST(VolumePathParse, EveryFormGivesItsRootAndKind)
{
    struct Case {
        // A std::string and not a plain pointer, because some rows are built by joining the long
        // texts above.
        std::string path;
        const char *root;  // nullptr: no volume
        int kind;
    } cases[] = {
        {"/volume1/share/dir", "/volume1", VOLUME_KIND_INTERNAL},
        {"/volume12", "/volume12", VOLUME_KIND_INTERNAL},
        {"/volume1abc", "/volume1", VOLUME_KIND_INTERNAL},  // nothing after the number is looked at
        {"/volume1.snap_3/share", "/volume1.snap_3", VOLUME_KIND_INTERNAL},
        {"/volume1.snap_3", "/volume1.snap_3", VOLUME_KIND_INTERNAL},
        {"/volume1.snap_x/share", "/volume1", VOLUME_KIND_INTERNAL},
        {"/volume2147483647/a", "/volume2147483647", VOLUME_KIND_INTERNAL},
        {"/volumeX2/share", "/volumeX2", VOLUME_KIND_INTERNAL_X},
        {"/volumeUSB2/usbshare/x", "/volumeUSB2/usbshare", VOLUME_KIND_USB},
        {"/volumeUSB2/usbshare", "/volumeUSB2/usbshare", VOLUME_KIND_USB},
        {"/volumeUSB2/usbshare1-3/x", "/volumeUSB2/usbshare1-3", VOLUME_KIND_USB},
        {"/volumeUSB10/usbshare12-34", "/volumeUSB10/usbshare12-34", VOLUME_KIND_USB},
        {"/volumeSATA1/satashare/x", "/volumeSATA1/satashare", VOLUME_KIND_SATA},
        {"/volumeSATA1/satashare2-1/x", "/volumeSATA1/satashare2-1", VOLUME_KIND_SATA},
        {"/volumeSATA/satashare1-2/x", "/volumeSATA/satashare1-2", VOLUME_KIND_SATA},
        {"/volumeSATA/satashare", "/volumeSATA/satashare", VOLUME_KIND_SATA},
        {"/volumeSATA/satashareX", "/volumeSATA/satashare", VOLUME_KIND_SATA},
        {"/volumeSATA/satashare1/x", "/volumeSATA/satashare", VOLUME_KIND_SATA},
        // The text alone decides; ".." is not resolved.
        {"/volume1/../../etc/passwd", "/volume1", VOLUME_KIND_INTERNAL},
        {"/volume1/" + kLongName, "/volume1", VOLUME_KIND_INTERNAL},

        // A share directory with one number but not the second is refused.
        {"/volumeUSB2/usbshare1/x", nullptr, 0},
        {"/volumeSATA1/satashare2/x", nullptr, 0},
        {"/volumeUSB2/usbsharefoo/x", nullptr, 0},
        {"/volumeUSB2/other", nullptr, 0},
        {"/volumeUSB2", nullptr, 0},
        {"/volumeUSB2/", nullptr, 0},
        {"/volumeUSB/usbshare", nullptr, 0},
        {"/volumeSATA1", nullptr, 0},
        {"/volumeSATA/other", nullptr, 0},
        // Numbers are digits only: no blanks, signs or values beyond an int.
        {"/volume-1/share", nullptr, 0},
        {"/volume 1/share", nullptr, 0},
        {"/volume+1", nullptr, 0},
        {"/volumeX-2/share", nullptr, 0},
        {"/volumeUSB2/usbshare-1-3/x", nullptr, 0},
        {"/volumeUSB 2/usbshare/x", nullptr, 0},
        {"/volume2147483648/a", nullptr, 0},
        {"/volume" + kLongNumber, nullptr, 0},
        {"/volumeUSB1/" + kLongName, nullptr, 0},
        {"/volumeUSB1/usbshare1-" + kLongNumber, nullptr, 0},
        // Not a volume at all.
        {"/volume", nullptr, 0},
        {"/volume/share", nullptr, 0},
        {"/volumeX/share", nullptr, 0},
        {"/home/volume1", nullptr, 0},
        {"volume1/share", nullptr, 0},
        {"", nullptr, 0},
    };
    for (const auto &c : cases) {
        // Cut to 80 characters, so that a failure does not print the paths of 5000.
        SCOPED_TRACE(c.path.substr(0, 80));
        VOLUME_PATH_INFO info;
        // A fixed pattern in every byte, padding included, which lets the refused case compare the
        // whole record with memcmp.
        std::memset(&info, 0x5A, sizeof(info));
        // An error left by earlier work. It must survive a refused path, so a caller cannot learn
        // the reason for -1 from the error code here.
        TLIBCErrSet(TLIB_ERR_NOT_FOUND, "earlier.c", 7);
        int rc = TARVVolumePathParse(c.path.c_str(), &info);
        if (c.root != nullptr) {
            ASSERT_EQ(rc, 0);
            EXPECT_STREQ(info.szRootPath, c.root);
            EXPECT_EQ(info.kind, c.kind);
        } else {
            ASSERT_EQ(rc, -1);
            // Neither the record nor the error record is touched for a path on no volume.
            VOLUME_PATH_INFO untouched;
            std::memset(&untouched, 0x5A, sizeof(untouched));
            EXPECT_EQ(std::memcmp(&info, &untouched, sizeof(info)), 0);
            EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NOT_FOUND);
            EXPECT_STREQ(TLIBCErrGetFile(), "earlier.c");
        }
    }
}

// A missing number is read as 0, so "/volume" and "/volumeUSB" are accepted. Internal kinds need
// the end of the text or a slash behind the number, which refuses "/volume1x" and the snapshot
// "/volume1.snap_3". USB and SATA ignore what follows: "/volumeSATA7x" gives 7 and "/volumeUSBx"
// gives 0.
TEST(VolumeMountPathParse, NumberAndKindOfEveryPrefix)
{
    struct Case {
        std::string path;
        int result;
        int number;
        int kind;
    } cases[] = {
        {"/volume1", 1, 1, VOLUME_KIND_INTERNAL},
        {"/volume12/share/dir", 1, 12, VOLUME_KIND_INTERNAL},
        {"/volume", 1, 0, VOLUME_KIND_INTERNAL},
        {"/volume/", 1, 0, VOLUME_KIND_INTERNAL},
        {"/volume2147483647", 1, 2147483647, VOLUME_KIND_INTERNAL},
        {"/volumeX3", 1, 3, VOLUME_KIND_INTERNAL_X},
        {"/volumeX", 1, 0, VOLUME_KIND_INTERNAL_X},
        {"/volumeX3/share", 1, 3, VOLUME_KIND_INTERNAL_X},
        {"/volumeUSB2/usbshare1", 1, 2, VOLUME_KIND_USB},
        {"/volumeUSBx", 1, 0, VOLUME_KIND_USB},
        {"/volumeUSB", 1, 0, VOLUME_KIND_USB},
        {"/volumeSATA1/satashare", 1, 1, VOLUME_KIND_SATA},
        {"/volumeSATA7x", 1, 7, VOLUME_KIND_SATA},

        {"/volume1x", 0, 0, 0},
        {"/volume1.snap_3", 0, 0, 0},
        {"/volumeX1y", 0, 0, 0},
        {"/volumeXY", 0, 0, 0},
        {"/volume-1", 0, 0, 0},
        {"/volume 1", 0, 0, 0},
        {"/volume2147483648", 0, 0, 0},
        {"/volume" + kLongNumber, 0, 0, 0},
        {"/volumeUSB" + kLongNumber, 0, 0, 0},
        {"/vol", 0, 0, 0},
        {"/home/volume1", 0, 0, 0},
        {"", 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.substr(0, 80));
        // No accepted row expects -7, so the value shows whether a field was written. A refused
        // path must leave both fields alone.
        VOLUME_NUM_INFO info{-7, -7};
        ASSERT_EQ(TARVVolumeMountPathParse(c.path.c_str(), &info), c.result);
        if (c.result == 1) {
            EXPECT_EQ(info.number, c.number);
            EXPECT_EQ(info.kind, c.kind);
        } else {
            EXPECT_EQ(info.number, -7);
            EXPECT_EQ(info.kind, -7);
        }
    }
}

TEST(VolumeMountPathParse, LogsAnUnsupportedPathAtDebugLevel)
{
    VOLUME_NUM_INFO info{};
    // Drops lines logged earlier, since the count below must cover these two calls alone.
    tarvtest::SyslogClear();
    ASSERT_EQ(TARVVolumeMountPathParse("/volume1x", &info), 0);
    ASSERT_EQ(TARVVolumeMountPathParse("/volume3", &info), 1);
    auto lines = tarvtest::SyslogLines();
    // One line for two calls: the refused path is logged and the accepted one is not.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].priority, LOG_DEBUG);
    // MatchesRegex has to match the whole message. The line number is left open, so that edits to
    // the parser's source do not break the test, and a final newline is optional.
    EXPECT_THAT(lines[0].message,
                testing::MatchesRegex("volume_path_parse\\.cpp:[0-9]+ NOT supported volume path: /volume1x\n?"));
}

TEST(VolumePathParsers, NullArgumentsSetBadParameter)
{
    VOLUME_PATH_INFO path;
    VOLUME_NUM_INFO num;
    struct Case {
        const char *name;
        // The two parsers take different records, so each row wraps its call in a lambda without
        // captures, which converts to this one pointer type. Each lambda uses the argument it
        // needs and passes null for the other.
        int (*call)(VOLUME_PATH_INFO *, VOLUME_NUM_INFO *);
    } cases[] = {
        {"path parse, NULL path", [](VOLUME_PATH_INFO *p, VOLUME_NUM_INFO *) { return TARVVolumePathParse(nullptr, p); }},
        {"path parse, NULL out", [](VOLUME_PATH_INFO *, VOLUME_NUM_INFO *) { return TARVVolumePathParse("/volume1", nullptr); }},
        {"mount parse, NULL path", [](VOLUME_PATH_INFO *, VOLUME_NUM_INFO *n) { return TARVVolumeMountPathParse(nullptr, n); }},
        {"mount parse, NULL out", [](VOLUME_PATH_INFO *, VOLUME_NUM_INFO *) { return TARVVolumeMountPathParse("/volume1", nullptr); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the code, or the one set by the row before would satisfy the check.
        TLIBCErrSetCode(0);
        EXPECT_EQ(c.call(&path, &num), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
        // The error record also names the source file that set it, which shows that the parser
        // itself refused the argument.
        EXPECT_STREQ(TLIBCErrGetFile(), "volume_path_parse.cpp");
    }
}

}  // namespace

// The FAT name rule of the copies: reserved characters of the last component become "-".
#include <gtest/gtest.h>

#include <string>

#include "tarv/ea_path.h"
#include "tarv/error.h"

namespace {

TEST(CopyFatName, ReservedCharactersOfTheLastComponentBecomeDashes)
{
    const struct {
        const char *path;
        int result;
        const char *out;  // or the error code's name in the trace
        int code;
    } cases[] = {
        {"/v/s/a\"b*c/d:e<f>g?h\\i|j\nk\rl", 0, "/v/s/a\"b*c/d-e-f-g-h-i-j-k-l", 0},
        {"/v/s:x/a\"*:<>?\\|\n\rz", 0, "/v/s:x/a----------z", 0},
        {"/volumeUSB1/usbshare1/a:b", 0, "/volumeUSB1/usbshare1/a-b", 0},
        {"/a:b", 0, "//a-b", 0},
        {"/v/plain.txt", 0, "/v/plain.txt", 0},
        {"/", -1, "", TLIB_ERR_BAD_PARAMETER},
        {"a", -1, "", TLIB_ERR_BAD_PARAMETER},
        {"a/b:c", -1, "", TLIB_ERR_BAD_PARAMETER},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        char out[4096] = "";
        TLIBCErrSetCode(0);
        EXPECT_EQ(TARVCopyStrReplaceFatReservedChar(c.path, out, sizeof out), c.result);
        if (c.result == 0)
            EXPECT_STREQ(out, c.out);
        else
            EXPECT_EQ(TLIBCErrGet(), c.code);
    }
    char out[8];
    EXPECT_EQ(TARVCopyStrReplaceFatReservedChar(nullptr, out, sizeof out), -1);
    EXPECT_EQ(TARVCopyStrReplaceFatReservedChar("/a", nullptr, 8), -1);
    EXPECT_EQ(TARVCopyStrReplaceFatReservedChar("/a", out, 0), -1);
    // A path that does not fit is refused, never cut into another file's name.
    EXPECT_EQ(TARVCopyStrReplaceFatReservedChar("/volume1/a:b", out, sizeof out), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NAME_TOO_LONG);
    EXPECT_EQ(TARVCopyStrReplaceFatReservedChar("/a:bcd", out, 7), -1);
    EXPECT_EQ(TARVCopyStrReplaceFatReservedChar("/a:bc", out, 7), 0);
    EXPECT_STREQ(out, "//a-bc");
}

}  // namespace

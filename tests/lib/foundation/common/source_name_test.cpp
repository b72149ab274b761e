// A file that names its own source, as the modules that keep their names from the
// appliance do: the name comes before every include.
#define TARV_SOURCE_NAME "named_module"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "common/log.h"
#include "tarv/error.h"
#include "tarv_test.h"

TEST(SourceName, EveryWayOfLoggingAndRecordingCarriesTheFilesOwnName)
{
    // The two flags say which channels a case is checked on; a false flag leaves that channel
    // unchecked and does not demand silence.
    struct Case {
        const char *what;
        bool logs;
        bool records;
        std::function<void()> call;
    };
    const std::vector<Case> cases = {
        {"TARV_LOG", true, false, [] { TARV_LOG(LOG_ERR, "text %d", 7); }},
        {"TLIBC_ERR_SET", false, true, [] { TLIBC_ERR_SET(TLIB_ERR_OPEN); }},
        {"TLIBC_CHECK_ARG", true, true, [] { EXPECT_FALSE(TLIBC_CHECK_ARG(1 == 2)); }},
        {"OrOutOfMemory", false, true,
         [] { EXPECT_EQ(tarv::OrOutOfMemory(-1, []() -> int { throw std::bad_alloc(); }), -1); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing before each call makes the count of one message below belong to this case
        // alone, and the assertion on that count guards the access to messages[0].
        tarvtest::SyslogClear();
        TLIBCErrSetCode(0);
        c.call();
        const std::vector<std::string> messages = tarvtest::SyslogMessages();
        if (c.logs) {
            ASSERT_EQ(messages.size(), 1u);
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test.
            EXPECT_EQ(messages[0].rfind("named_module:", 0), 0u) << messages[0];
        }
        if (c.records) {
            EXPECT_STREQ(TLIBCErrGetFile(), "named_module");
            EXPECT_GT(TLIBCErrGetLine(), 0);
        }
    }
}

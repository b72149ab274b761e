/*
 * Checks the date helpers of the scheduler: parsing text, comparing days, reading the present
 * local time, normalising a time that the zone skips, and seeding the random generator. The
 * parsing tests start from a record filled with a marker value, so they see both what a call wrote
 * and what it left alone. Failures are checked through the return value, the process-wide error
 * code and the log. The tests on local time change TZ or "/etc/localtime" for the whole process,
 * so each sets up the zone it needs before it measures.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "tarv/error.h"
#include "tarv/sched.h"
#include "tarv_test.h"

namespace {

// None of the table rows parses to 77, so a field that still holds it was not written.
constexpr uint32_t kUntouched = 77;

TARV_SCHED_DATE Fresh()
{
    return {kUntouched, kUntouched, kUntouched, kUntouched, kUntouched, kUntouched};
}

TEST(SchedDateParse, Table)
{
    // The accepted form is a year of four digits, a month of one or two and a day filling the
    // rest, eight to ten characters in all. That is why "2012/01/" passes with day 0 while
    // "2012/1/", one character shorter, is refused.
    const struct {
        const char *text;
        bool ok;
        uint32_t year, month, day;
    } cases[] = {
        {"2012/1/5", true, 2012, 1, 5},
        {"2012/01/05", true, 2012, 1, 5},
        {"2012/1/031", true, 2012, 1, 31},    // a day of three digits fits in ten characters
        {"2012/13/99", true, 2012, 13, 99},   // no range check
        {"2012/01/", true, 2012, 1, 0},       // an empty day reads as 0
        {"12/01/2012", false, 0, 0, 0},
        {"2012-01-05", false, 0, 0, 0},
        {"2012//0105", false, 0, 0, 0},       // the month needs one or two characters
        {"2012/001/5", false, 0, 0, 0},
        {"2012/1/5x", false, 0, 0, 0},
        {"2012/1/", false, 0, 0, 0},          // seven characters
        {"2012/01/0005", false, 0, 0, 0},     // eleven characters
        {"20120105", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        {"2012/01/05 and a great deal more", false, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        TARV_SCHED_DATE date = Fresh();
        tarvtest::SyslogClear();
        // Clears the error code of the row before, so that a failing row has to set its own.
        TLIBCErrSetCode(0);
        if (c.ok) {
            ASSERT_EQ(0, TARVSchedDateParse(c.text, &date));
            EXPECT_EQ(c.year, date.year);
            EXPECT_EQ(c.month, date.month);
            EXPECT_EQ(c.day, date.day);
        } else {
            EXPECT_EQ(-1, TARVSchedDateParse(c.text, &date));
            EXPECT_EQ(TLIB_ERR_BAD_FORMAT, TLIBCErrGet());
            EXPECT_TRUE(tarvtest::SyslogContains(std::string("Bad date format: [") + c.text + "]"));
            // A refused text must not leave a half-filled date behind.
            EXPECT_EQ(kUntouched, date.year);
        }
        // The date parser writes year, month and day alone, so a caller can fill one record from a
        // date text and a time text in either order.
        EXPECT_EQ(kUntouched, date.weekday);
        EXPECT_EQ(kUntouched, date.hour);
        EXPECT_EQ(kUntouched, date.minute);
    }
}

TEST(SchedTimeParse, Table)
{
    // The hour needs one or two digits, and the minute takes at most two and may be empty, so
    // "21:" is 21:00. As with dates there is no range check: "25:99" passes.
    const struct {
        const char *text;
        bool ok;
        uint32_t hour, minute;
    } cases[] = {
        {"9:05", true, 9, 5},   {"21:30", true, 21, 30}, {"0:0", true, 0, 0},
        {"25:99", true, 25, 99}, {"21:", true, 21, 0},   {"930", false, 0, 0},
        {"21:300", false, 0, 0}, {":30", false, 0, 0},   {"123:4", false, 0, 0},
        {"9:5a", false, 0, 0},   {"9-05", false, 0, 0},  {"", false, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        TARV_SCHED_DATE date = Fresh();
        tarvtest::SyslogClear();
        if (c.ok) {
            ASSERT_EQ(0, TARVSchedTimeParse(c.text, &date));
            EXPECT_EQ(c.hour, date.hour);
            EXPECT_EQ(c.minute, date.minute);
        } else {
            EXPECT_EQ(-1, TARVSchedTimeParse(c.text, &date));
            EXPECT_EQ(TLIB_ERR_BAD_FORMAT, TLIBCErrGet());
            EXPECT_TRUE(tarvtest::SyslogContains(std::string("Bad time format: [") + c.text + "]"));
            EXPECT_EQ(kUntouched, date.hour);
        }
        // The time parser leaves the date part of the record as it was.
        EXPECT_EQ(kUntouched, date.year);
        EXPECT_EQ(kUntouched, date.day);
    }
}

TEST(SchedDateParse, ArgumentChecks)
{
    TARV_SCHED_DATE date = Fresh();
    // The log quotes the failed condition as text, and the strings match it letter for letter,
    // including whether NULL appears expanded. A change to a check's wording has to be made here
    // too.
    EXPECT_EQ(-1, TARVSchedDateParse(nullptr, &date));
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (((void *)0) != szDateOrg)=[0]"));
    EXPECT_EQ(-1, TARVSchedTimeParse("9:05", nullptr));
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (NULL != pDate)=[0]"));
    EXPECT_EQ(TLIB_ERR_BAD_PARAMETER, TLIBCErrGet());
}

TEST(SchedDateCompare, DaysOnly)
{
    // Fields run year, month, day, weekday, hour, minute. The later rows have a larger field
    // outweigh smaller ones: April 1 comes after March 31 although its day is lower.
    const struct {
        TARV_SCHED_DATE a, b;
        int result;
    } cases[] = {
        {{2012, 3, 1, 4, 10, 0}, {2012, 3, 1, 4, 8, 0}, 0},  // the hour is not compared
        {{2012, 3, 1, 0, 0, 0}, {2012, 3, 2, 0, 0, 0}, -1},
        {{2012, 4, 1, 0, 0, 0}, {2012, 3, 31, 0, 0, 0}, 1},
        {{2011, 12, 31, 0, 0, 0}, {2012, 1, 1, 0, 0, 0}, -1},
        {{2013, 1, 1, 0, 0, 0}, {2012, 12, 31, 0, 0, 0}, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.result, TARVSchedDateCompare(&c.a, &c.b))
            << c.a.year << "-" << c.a.month << "-" << c.a.day << " vs " << c.b.year << "-" << c.b.month << "-"
            << c.b.day;

    TARV_SCHED_DATE d{};
    // A bad argument gives the same -1 as an earlier date, so a caller can tell them apart by the
    // error code alone.
    EXPECT_EQ(-1, TARVSchedDateCompare(&d, nullptr));
    EXPECT_EQ(TLIB_ERR_BAD_PARAMETER, TLIBCErrGet());
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (NULL != pDate2)=[0]"));
}

TEST(SchedDateNowGet, LocalTime)
{
    setenv("TZ", "UTC-9", 1);  // a zone that no host default matches
    tzset();
    // The clock is read before and after the call, and the result is compared only if both fall in
    // the same minute. Otherwise the expected minute would be uncertain and the attempt is
    // repeated, at most three times.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const time_t before = time(nullptr);
        TARV_SCHED_DATE date = Fresh();
        ASSERT_EQ(0, TARVSchedDateNowGet(&date));
        const time_t after = time(nullptr);
        if (before / 60 != after / 60)
            continue;  // a minute turned over meanwhile
        struct tm tm;
        localtime_r(&before, &tm);
        EXPECT_EQ(static_cast<uint32_t>(tm.tm_year + 1900), date.year);
        EXPECT_EQ(static_cast<uint32_t>(tm.tm_mon + 1), date.month);
        EXPECT_EQ(static_cast<uint32_t>(tm.tm_mday), date.day);
        EXPECT_EQ(static_cast<uint32_t>(tm.tm_wday), date.weekday);
        EXPECT_EQ(static_cast<uint32_t>(tm.tm_hour), date.hour);
        EXPECT_EQ(static_cast<uint32_t>(tm.tm_min), date.minute);
        gmtime_r(&before, &tm);
        // Works out the hour a second way, from UTC plus nine: 20:00 UTC gives 29 % 24 = 5. This
        // catches a zone that was not applied, which the comparison with localtime_r would miss.
        EXPECT_EQ(static_cast<uint32_t>((tm.tm_hour + 9) % 24), date.hour) << "not the local time";
        return;
    }
    FAIL() << "the minute kept turning over";
}

// Normalisation follows "/etc/localtime" when it is replaced while the process runs, and TZ
// when it is set: 02:30 on the last Sunday of March 2024 does not exist in Berlin.
TEST(SchedDateNormalize, FollowsTheZoneFileAndTZWhenTheyChange)
{
    // The new zone file is written beside the old one and renamed over it, so a reader sees either
    // the old file or the new one, not a partial one.
    auto put = [](const char *zone) {
        const std::string text = tarvtest::ReadFile(std::string("/usr/share/zoneinfo/") + zone);
        ASSERT_FALSE(text.empty());
        tarvtest::WriteFile("/etc/localtime.new", text);
        ASSERT_EQ(rename("/etc/localtime.new", "/etc/localtime"), 0);
    };
    // Returns the normalised time as one number, so 02:30 gives 230. In Berlin clocks go from
    // 02:00 to 03:00 that night and the result is 330; in UTC the time exists and stays 230.
    auto hourOfGap = [] {
        TARV_SCHED_DATE d{2024, 3, 31, 0, 2, 30};
        EXPECT_EQ(0, SchedDateNormalize(&d));
        return d.hour * 100 + d.minute;
    };
    // TZ would take precedence over the zone file, so it has to be unset first.
    unsetenv("TZ");
    put("Etc/UTC");
    // Each zone is asked for more than once, so an answer that relies on remembered zone data is
    // tested as well as the first one.
    EXPECT_EQ(hourOfGap(), 230);
    EXPECT_EQ(hourOfGap(), 230);
    put("Europe/Berlin");
    EXPECT_EQ(hourOfGap(), 330);
    usleep(30 * 1000);  // a read well after the file's change is kept
    EXPECT_EQ(hourOfGap(), 330);
    EXPECT_EQ(hourOfGap(), 330);
    put("Etc/UTC");
    EXPECT_EQ(hourOfGap(), 230);
    // The file still says UTC here, so 330 can come from TZ alone. Once TZ is unset the file
    // counts again.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    EXPECT_EQ(hourOfGap(), 330);
    unsetenv("TZ");
    EXPECT_EQ(hourOfGap(), 230);
}

TEST(SchedRandInit, SeedsOnlyOnce)
{
    // The first call uses up the one seeding that is allowed. After that the same seed must give
    // the same number with or without a second call in between; seeding again would start another
    // sequence.
    TARVSchedRandInit();
    srand(42);
    const int first = rand();
    srand(42);
    TARVSchedRandInit();  // must not seed again
    EXPECT_EQ(first, rand());
}

}  // namespace

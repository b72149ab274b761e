// The next trigger time of a task, with a clock of the test's own, and the date
// normalisation under it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>

#include "sched_clock.h"
#include "tarv/error.h"
#include "tarv/sched.h"
#include "tarv_test.h"

namespace {

// FakeNow takes no arguments, so the time reaches it through this variable. At sets it before each
// calculation, which keeps the results free of the real date.
time_t g_now = 0;
time_t FakeNow() { return g_now; }

void SetZone(const char *tz)
{
    setenv("TZ", tz, 1);
    // setenv alone changes just the environment; tzset makes the C library take up the new zone.
    tzset();
}

// A local time of the current zone.
time_t Local(int year, int month, int day, int hour, int minute)
{
    struct tm tm {};
    // struct tm counts years from 1900 and months from 0, so April 2023 becomes 123 and 3.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // -1 lets mktime work out whether daylight saving holds on that date. With 0, a summer time in
    // Berlin would come out an hour late.
    tm.tm_isdst = -1;
    return mktime(&tm);
}

// Fixture that puts the test's clock in place of the real one and starts each test in UTC.
// TearDown restores the clock but not the zone, so a test outside this fixture has to set its own.
class SchedNextTrigger : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetZone("UTC");
        // ClockSet hands back the clock it replaces, which TearDown needs to restore it.
        previous_ = tarv::sched::ClockSet(FakeNow);
    }
    void TearDown() override { tarv::sched::ClockSet(previous_); }

    // The next trigger time of a daily task at hour:minute, changed by set, at now.
    static std::string At(time_t now, uint32_t hour, uint32_t minute,
                          const std::function<void(TARV_SCHED_TASK &)> &set = {})
    {
        g_now = now;
        TARV_SCHED_TASK task{};
        task.id = 3;
        task.type = TARV_SCHED_TYPE_DAILY;
        task.state = TARV_SCHED_STATE_ENABLED;
        // A valid week text with every day set; the daily type does not depend on it, and Weekly
        // overwrites it.
        snprintf(task.szWeek, sizeof(task.szWeek), "1111111");
        task.runHour = hour;
        task.runMin = minute;
        if (set)
            set(task);
        // Filled after set has run, so no case can skip it. The text would show up in the result
        // if the calculation left the field untouched.
        snprintf(task.szNextTriggerTime, sizeof(task.szNextTriggerTime), "stale");
        // The result is 0 even when there is no next run; that outcome shows only as "N/A" in the
        // text.
        EXPECT_EQ(0, TARVSchedTaskNextTriggerTimeCalc(&task));
        return task.szNextTriggerTime;
    }

private:
    tarv::sched::Clock previous_ = nullptr;
};

auto Once(uint32_t y, uint32_t m, uint32_t d)
{
    // The values are captured by copy, because the lambda is called long after Once has returned.
    return [=](TARV_SCHED_TASK &t) {
        t.type = TARV_SCHED_TYPE_ONCE;
        t.startYear = y;
        t.startMonth = m;
        t.startDay = d;
    };
}
auto Monthly(uint32_t y, uint32_t m, uint32_t d)
{
    return [=](TARV_SCHED_TASK &t) {
        Once(y, m, d)(t);
        // Once sets its own type along with the date, so the type has to be set after it.
        t.type = TARV_SCHED_TYPE_MONTHLY;
    };
}
auto Yearly(uint32_t y, uint32_t m, uint32_t d)
{
    return [=](TARV_SCHED_TASK &t) {
        Once(y, m, d)(t);
        t.type = TARV_SCHED_TYPE_YEARLY;
    };
}
auto Weekly(const char *week)
{
    return [=](TARV_SCHED_TASK &t) {
        t.type = TARV_SCHED_TYPE_WEEKLY;
        // A text shorter than seven characters is allowed: "01" names Monday only, and the days
        // without a character count as not set.
        snprintf(t.szWeek, sizeof(t.szWeek), "%s", week);
    };
}
auto Repeat(uint32_t every, uint32_t last)
{
    return [=](TARV_SCHED_TASK &t) {
        // The type stays as At set it, so these cases are daily tasks with a repeat.
        t.repeatHour = every;
        t.lastWorkHour = last;
    };
}

// 2023-04-05 is a Wednesday.
TEST_F(SchedNextTrigger, Table)
{
    // A run must lie strictly after now: at 10:00 a daily 10:00 task moves to the next day. A day
    // the month lacks rolls over, so the 31st in April becomes 1 May and 29 February 2023 becomes
    // 1 March. A one-time task still ahead keeps its date as stored, even 2030-02-31.
    const struct {
        const char *name;
        // Local is evaluated while the table is built, which is after SetUp, so these times are in
        // UTC.
        time_t now;
        // An hour of 25 or a minute of 60 gives "N/A" and is not carried over into the next day or
        // hour.
        uint32_t hour, minute;
        // An empty function leaves At's daily task unchanged.
        std::function<void(TARV_SCHED_TASK &)> set;
        const char *next;
    } cases[] = {
        {"daily, at its minute", Local(2023, 4, 5, 10, 0), 10, 0, {}, "2023-04-06 10:00"},
        {"daily, a minute before", Local(2023, 4, 5, 9, 59), 10, 0, {}, "2023-04-05 10:00"},
        {"daily, over the year's end", Local(2023, 12, 31, 23, 0), 10, 0, {}, "2024-01-01 10:00"},
        {"once, tomorrow", Local(2023, 4, 5, 12, 0), 8, 0, Once(2023, 4, 6), "2023-04-06 08:00"},
        {"once, yesterday", Local(2023, 4, 5, 12, 0), 8, 0, Once(2023, 4, 4), "N/A"},
        {"once, today later", Local(2023, 4, 5, 12, 0), 13, 0, Once(2023, 4, 5), "2023-04-05 13:00"},
        {"once, today past", Local(2023, 4, 5, 13, 0), 13, 0, Once(2023, 4, 5), "N/A"},
        {"once, the defaults' date", Local(2023, 4, 5, 13, 0), 0, 0, Once(0, 0, 0), "N/A"},
        {"before the start, as stored", Local(2023, 4, 5, 12, 0), 7, 5, Once(2030, 2, 31), "2030-02-31 07:05"},
        {"monthly on the 31st, from April 5", Local(2023, 4, 5, 12, 0), 6, 0, Monthly(2023, 1, 31),
         "2023-05-01 06:00"},
        {"monthly, its day, later", Local(2023, 4, 5, 12, 0), 13, 0, Monthly(2023, 1, 5), "2023-04-05 13:00"},
        {"monthly, its day, past", Local(2023, 4, 5, 14, 0), 13, 0, Monthly(2023, 1, 5), "2023-05-05 13:00"},
        {"monthly, over the year's end", Local(2023, 12, 20, 14, 0), 13, 0, Monthly(2023, 1, 5),
         "2024-01-05 13:00"},
        {"yearly 29 February, from March", Local(2023, 3, 1, 0, 0), 0, 0, Yearly(2012, 2, 29), "2024-02-29 00:00"},
        {"yearly 29 February, in a common year", Local(2023, 1, 10, 0, 0), 0, 0, Yearly(2012, 2, 29),
         "2023-03-01 00:00"},
        {"yearly, its day, later", Local(2023, 4, 5, 1, 0), 2, 0, Yearly(2012, 4, 5), "2023-04-05 02:00"},
        {"yearly, month past the year", Local(2023, 4, 5, 1, 0), 2, 0, Yearly(2012, 2147483648u, 5), "N/A"},
        {"yearly, month 13", Local(2023, 4, 5, 1, 0), 2, 0, Yearly(2012, 13, 5), "N/A"},
        {"yearly, month 0", Local(2023, 4, 5, 1, 0), 2, 0, Yearly(2012, 0, 5), "N/A"},
        {"weekly without a day", Local(2023, 4, 5, 12, 0), 9, 0, Weekly("0000000"), "2023-04-13 09:00"},
        {"weekly with a short week text", Local(2023, 4, 5, 12, 0), 9, 0, Weekly("01"), "2023-04-10 09:00"},
        {"weekly Mon and Fri, on a Wednesday", Local(2023, 4, 5, 12, 0), 9, 0, Weekly("0100010"),
         "2023-04-07 09:00"},
        {"weekly Mon and Fri, Friday early", Local(2023, 4, 7, 8, 0), 9, 0, Weekly("0100010"), "2023-04-07 09:00"},
        {"weekly Mon and Fri, Friday late", Local(2023, 4, 7, 10, 0), 9, 0, Weekly("0100010"), "2023-04-10 09:00"},
        {"every 4 hours, midday", Local(2023, 4, 5, 13, 0), 8, 15, Repeat(4, 20), "2023-04-05 16:15"},
        {"every 4 hours, last run to come", Local(2023, 4, 5, 20, 14), 8, 15, Repeat(4, 20), "2023-04-05 20:15"},
        {"every 4 hours, all past", Local(2023, 4, 5, 20, 15), 8, 15, Repeat(4, 20), "2023-04-06 08:15"},
        {"repeat ending before the run hour", Local(2023, 4, 5, 23, 30), 23, 0, Repeat(2, 5), "2023-04-06 23:00"},
        {"last work hour past the day", Local(2023, 4, 5, 23, 30), 20, 0, Repeat(2, 30), "2023-04-06 20:00"},
        {"run hour outside the day", Local(2023, 4, 5, 1, 0), 25, 0, {}, "N/A"},
        {"run minute outside the hour", Local(2023, 4, 5, 1, 0), 2, 60, {}, "N/A"},
        {"a type without a rule", Local(2023, 4, 5, 11, 0), 10, 0, [](TARV_SCHED_TASK &t) { t.type = 9; },
         "2023-04-06 10:00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // With a repeat, the next hour of the same day comes first: every 4 hours from 8:15, at
        // 13:00, gives 16:15. Once 20:15 is reached, the answer is 8:15 on the next day.
        EXPECT_EQ(c.next, At(c.now, c.hour, c.minute, c.set));
    }
}

// At 23:30 on a summer night the next day must stay the next day: with daylight saving
// forced off, the normalised 23:30 would be read as 00:30 of the day after.
TEST_F(SchedNextTrigger, SummerNightInBerlin)
{
    // Must come before the Local calls, which read the zone in force, and it replaces the UTC of
    // SetUp.
    SetZone("Europe/Berlin");
    EXPECT_EQ("2023-07-16 22:00", At(Local(2023, 7, 15, 23, 30), 22, 0));
    // 23:45 is still to come at 23:30, so the day must not move at all.
    EXPECT_EQ("2023-07-15 23:45", At(Local(2023, 7, 15, 23, 30), 23, 45));
    // The same evening in winter, when no daylight saving is in force.
    EXPECT_EQ("2023-01-16 22:00", At(Local(2023, 1, 15, 23, 30), 22, 0));
    // The evenings the clocks changed that day.
    EXPECT_EQ("2023-03-27 22:00", At(Local(2023, 3, 26, 23, 30), 22, 0));
    // This day has 25 hours and 26 March has 23, yet the expected answer is the next calendar day
    // at 22:00 in both.
    EXPECT_EQ("2023-10-30 22:00", At(Local(2023, 10, 29, 23, 30), 22, 0));
}

TEST_F(SchedNextTrigger, Failures)
{
    tarvtest::SyslogClear();
    EXPECT_EQ(-1, TARVSchedTaskNextTriggerTimeCalc(nullptr));
    // The spelling is part of the logged text and must match it as it is. The condition appears
    // with NULL already expanded, followed by its value, 0.
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (((void *)0) != pTask)=[0]"));
    EXPECT_EQ(TLIB_ERR_BAD_PARAMETER, TLIBCErrGet());
}

// No fixture and no test clock are needed, as the result depends only on the date passed in and
// the zone.
TEST(SchedDateNormalize, Table)
{
    const struct {
        const char *zone;
        // The weekday goes in as 0 and must be worked out, with Sunday as 0: 31 April 2023 becomes
        // 1 May, a Monday, so 1. For 15 January 2023, a Sunday, 0 is also the right answer.
        TARV_SCHED_DATE in, out;
    } cases[] = {
        {"UTC", {2023, 4, 31, 0, 10, 0}, {2023, 5, 1, 1, 10, 0}},
        {"UTC", {2023, 13, 1, 0, 8, 30}, {2024, 1, 1, 1, 8, 30}},
        {"UTC", {2024, 2, 30, 0, 0, 0}, {2024, 3, 1, 5, 0, 0}},
        {"UTC", {2023, 4, 5, 0, 12, 0}, {2023, 4, 5, 3, 12, 0}},  // only the weekday changes
        {"Europe/Berlin", {2023, 7, 15, 0, 23, 30}, {2023, 7, 15, 6, 23, 30}},
        {"Europe/Berlin", {2023, 1, 15, 0, 23, 30}, {2023, 1, 15, 0, 23, 30}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.in.year) + "-" + std::to_string(c.in.month) + "-" +
                     std::to_string(c.in.day));
        SetZone(c.zone);
        // The date is normalised in place, so the call works on a copy of the constant case.
        TARV_SCHED_DATE d = c.in;
        ASSERT_EQ(0, SchedDateNormalize(&d));
        EXPECT_EQ(c.out.year, d.year);
        EXPECT_EQ(c.out.month, d.month);
        EXPECT_EQ(c.out.day, d.day);
        EXPECT_EQ(c.out.weekday, d.weekday);
        // At 23:30 in the Berlin summer an hour's shift would also change the day, so hour and day
        // are both compared.
        EXPECT_EQ(c.out.hour, d.hour);
        EXPECT_EQ(c.out.minute, d.minute);
    }
    // Fields the calendar's int fields cannot hold fail, whatever the zone.
    for (TARV_SCHED_DATE d : {TARV_SCHED_DATE{2023, 2147483648u, 1, 0, 0, 0}, TARV_SCHED_DATE{4294967295u, 1, 1, 0, 0, 0},
                              TARV_SCHED_DATE{2023, 1, 2147483648u, 0, 0, 0}, TARV_SCHED_DATE{2023, 1, 1, 0, 4294967295u, 0}}) {
        // Reset in each round, so that the error code checked below comes from this call and not
        // from the one before. 2147483648 is one more than a 32-bit int holds, and 4294967295
        // converted to int would usually become -1, which mktime would accept as an hour and move
        // to the day before.
        TLIBCErrSetCode(0);
        EXPECT_EQ(-1, SchedDateNormalize(&d));
        EXPECT_EQ(TLIB_ERR_EXEC, TLIBCErrGet());
    }
    // A null date fails like the others with -1, but is told apart by the logged argument check.
    EXPECT_EQ(-1, SchedDateNormalize(nullptr));
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (((void *)0) != pDate)=[0]"));
}

}  // namespace

// The updater carries only the ICU data items its calls need (cmake/icu-data-items.txt).
// A report program linked as the updater is must give, in every supported locale, what
// the same program gives on ICU's complete data: the same collator (not root in its
// place), the same order of names, the same comparisons and the same upper case.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tarv_test.h"

namespace {

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The report's lines; the run must succeed.
std::vector<std::string> Report(const char *program, const std::vector<std::string> &args)
{
    // Items found under ICU_DATA would hide a missing linked item.
    unsetenv("ICU_DATA");
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    const tarvtest::RunResult r = tarvtest::Run(argv);
    EXPECT_EQ(r.status, 0) << program << " " << (args.empty() ? "" : args[0]) << ": " << r.out << r.err;
    return Lines(r.out);
}

struct LocaleCase {
    const char *locale;  // as the library names it
    const char *valid;   // the locale ICU's complete data reports for its collator
};

void PrintTo(const LocaleCase &c, std::ostream *os)
{
    *os << "'" << c.locale << "'";
}

class UnicodeLinkedData : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(UnicodeLinkedData, CollatorOrderAndUpperCaseAsWithTheCompleteData)
{
    const LocaleCase &c = GetParam();
    const std::vector<std::string> linked = Report(UNICODE_REPORT_LINKED, {c.locale});
    const std::vector<std::string> complete = Report(UNICODE_REPORT_COMPLETE, {c.locale});
    ASSERT_GE(complete.size(), 2u);

    // The locale's own collator: a locale whose items were missing would fall back to root.
    EXPECT_EQ(complete[1], std::string("valid ") + c.valid);
    EXPECT_EQ(linked[1], std::string("valid ") + c.valid);
    ASSERT_EQ(linked.size(), complete.size());
    for (size_t i = 0; i < complete.size(); ++i)
        EXPECT_EQ(linked[i], complete[i]) << "line " << i << " in locale '" << c.locale << "'";
}

INSTANTIATE_TEST_SUITE_P(SupportedLocales, UnicodeLinkedData,
                         ::testing::Values(LocaleCase{"", "root"}, LocaleCase{"de_DE", "de"},
                                           LocaleCase{"en_US", "en_US"}, LocaleCase{"es_ES", "es"},
                                           LocaleCase{"fr_FR", "fr"}, LocaleCase{"it_IT", "it"},
                                           LocaleCase{"ja_JP", "ja"}, LocaleCase{"ko_KR", "ko"},
                                           LocaleCase{"pt_BR", "pt"}, LocaleCase{"zh__PINYIN", "zh"},
                                           LocaleCase{"zh_TW_STROKE", "zh_Hant_TW"}),
                         [](const ::testing::TestParamInfo<LocaleCase> &info) {
                             return std::string(info.param.locale[0] ? info.param.locale : "root");
                         });

// The report's tailorings differ between locales, so equal reports above say something.
TEST(UnicodeLinkedDataReport, TailoredLocalesSortTheNamesTheirOwnWay)
{
    auto sorted = [](const char *locale) {
        std::vector<std::string> names;
        for (const std::string &line : Report(UNICODE_REPORT_COMPLETE, {locale}))
            if (line.rfind("sorted ", 0) == 0)
                names.push_back(line);
        return names;
    };
    const std::vector<std::string> root = sorted("");
    ASSERT_FALSE(root.empty());
    for (const char *locale : {"es_ES", "ja_JP", "ko_KR", "zh__PINYIN", "zh_TW_STROKE"})
        EXPECT_NE(sorted(locale), root) << locale;
    EXPECT_NE(sorted("zh__PINYIN"), sorted("zh_TW_STROKE"));
}

// The linked program does carry less than the complete data: a locale outside the list
// gets root where the complete data has its own collator.
TEST(UnicodeLinkedDataReport, ALocaleLeftOutFallsBackToRoot)
{
    const std::vector<std::string> complete = Report(UNICODE_REPORT_COMPLETE, {"sv_SE", "--icu"});
    const std::vector<std::string> linked = Report(UNICODE_REPORT_LINKED, {"sv_SE", "--icu"});
    EXPECT_EQ(complete, (std::vector<std::string>{"actual sv", "valid sv"}));
    EXPECT_EQ(linked, (std::vector<std::string>{"actual root", "valid root"}));
}

}  // namespace

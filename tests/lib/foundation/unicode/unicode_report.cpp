// Prints what the library's Unicode functions give in one collation locale: the locales
// ICU reports for the process's collator, a table of names sorted by the case-insensitive
// comparison, every pairwise comparison of them and upper-cased texts. Built twice: linked
// as the updater is (its ICU data items only) and against the shared ICU with its complete
// data, so a test can compare the two reports.
//
//   unicode_report LOCALE         the library's collator for LOCALE ("" for root)
//   unicode_report LOCALE --icu   only the locales of ICU's own collator for LOCALE
#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tarv/unicode.h"
#include "unicode/unicode_internal.h"

namespace {

// Names of shares and accounts as the supported locales' users write them; each locale's
// tailoring moves some of them (ñ and ch in Spanish, kana and kanji readings in Japanese,
// Hanja read as Hangul in Korean, pinyin against stroke order in Chinese).
const char *const kNames[] = {
    "Müller",  "Mueller",  "Muller", "Mühle",  "Straße",  "Strasse", "Öl",      "Ozean",
    "Äpfel",   "Apfel",    "Zebra",  "ñandú",  "nube",    "Ocaso",   "chico",   "cinco",
    "llama",   "luz",      "côte",   "coté",   "cote",    "côté",    "Ångström", "Ærø",
    "Zürich",  "Ωμέγα",    "Άλφα",   "Ёлка",   "Ель",     "Яблоко",  "かな",    "カナ",
    "ｶﾅ",      "仮名",     "さくら", "サクラ", "桜",      "東京",    "大阪",    "ーー",
    "한국",    "서울",     "가나다", "漢字",   "金",      "李",      "朴",      "北京",
    "上海",    "广州",     "中文",   "汉字",   "張",      "王",      "陈",      "一",
    "乙",      "二",       "十",     "龍",     "share10", "share2",  "_backup", "-dash",
    "Public",  "public",   "PUBLIC", "",       "a b",     "ab",      "日本",    "日本語",
};

// Texts whose upper case differs from a plain per-letter mapping.
const char *const kUpper[] = {
    "straße", "ǆemal", "ﬁle", "ŉ", "ǰ", "ΐ", "σοφός", "ǅ", "ｔｏｋｙｏ", "ﬀ", "İi", "ı", "ß ẞ",
};

void PrintLocales(UCollator *coll)
{
    UErrorCode status = U_ZERO_ERROR;
    const char *actual = ucol_getLocaleByType(coll, ULOC_ACTUAL_LOCALE, &status);
    const char *valid = ucol_getLocaleByType(coll, ULOC_VALID_LOCALE, &status);
    printf("actual %s\nvalid %s\n", U_SUCCESS(status) && actual ? actual : "?",
           U_SUCCESS(status) && valid ? valid : "?");
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || strlen(argv[1]) >= sizeof tarv::unicode::g_locale) {
        fprintf(stderr, "usage: unicode_report LOCALE [--icu]\n");
        return 2;
    }
    if (argc > 2 && strcmp(argv[2], "--icu") == 0) {
        UErrorCode status = U_ZERO_ERROR;
        UCollator *coll = ucol_open(argv[1], &status);
        if (U_FAILURE(status)) {
            printf("ucol_open %s\n", u_errorName(status));
            return 1;
        }
        PrintLocales(coll);
        ucol_close(coll);
        return 0;
    }

    // Nothing of the system sets the process's locale; the report sets it as a caller would.
    strcpy(tarv::unicode::g_locale, argv[1]);
    UCollator *coll = TLIBCUnicodeOpenCollator();
    if (coll == nullptr) {
        printf("no collator\n");
        return 1;
    }
    PrintLocales(coll);

    std::vector<const char *> sorted(std::begin(kNames), std::end(kNames));
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const char *a, const char *b) { return TLIBCUnicodeUTF8StrCaseCmp(a, b) < 0; });
    for (const char *name : sorted)
        printf("sorted %s\n", name);

    for (const char *a : kNames) {
        std::string row;
        for (const char *b : kNames) {
            int r = TLIBCUnicodeUTF8StrCaseCmp(a, b);
            row += r < 0 ? '<' : r > 0 ? '>' : r == 0 ? '=' : '!';
        }
        printf("cmp %s %s\n", row.c_str(), a);
    }

    for (const char *text : kUpper) {
        char buf[64];
        int len = TLIBCUnicodeUTF8StrUpper(text, buf, sizeof buf);
        printf("upper %s %d %s\n", text, len, len >= 0 ? buf : "-");
    }
    return 0;
}

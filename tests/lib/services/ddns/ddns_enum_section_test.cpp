/*
 * Writes a DDNS settings file and checks what the section enumerator makes of it: the returned
 * count, the list built through the out-pointer, and the error state after a failure. Names()
 * copies the list into a vector, so order and whole names compare in one step. The caller frees
 * the list it gets.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tarv/ddns.h"
#include "tarv/error.h"
#include "tarv_test.h"

using tarvtest::SyslogContains;
using tarvtest::WriteFile;

namespace {

std::vector<std::string> Names(const TARV_DDNS_SECTION *head)
{
    std::vector<std::string> out;
    for (; head != nullptr; head = head->next)
        out.push_back(head->name);
    return out;
}

TEST(DdnsSections, ListedLastSectionFirstWithWholeNames)
{
    WriteFile(TARV_DDNS_CONF,
              "[one]\n\tpasswd=a\n[two]\n[three]\n[ProviderName.example]\n[ProviderName.ex]\n[50%off%s%n]\n");
    TARV_DDNS_SECTION *head = nullptr;
    ASSERT_EQ(TARVDDNSEnumSection(TARV_DDNS_CONF, &head), 6);
    // The head is the last section of the file, so the expected vector runs backwards.
    // "ProviderName.ex" beside "ProviderName.example" would show up a name that was cut short.
    EXPECT_EQ(Names(head), (std::vector<std::string>{"50%off%s%n", "ProviderName.ex", "ProviderName.example",
                                                     "three", "two", "one"}));
    TARVDDNSSectionListFree(head);
    TARVDDNSSectionListFree(nullptr);

    const std::string longest(1020, 'n');  // "[", the name, "]" and the newline in 1,023 bytes
    WriteFile(TARV_DDNS_CONF, "[" + longest + "]\n");
    head = nullptr;
    ASSERT_EQ(TARVDDNSEnumSection(TARV_DDNS_CONF, &head), 1);
    EXPECT_EQ(Names(head), std::vector<std::string>{longest});
    TARVDDNSSectionListFree(head);
}

TEST(DdnsSections, NoSectionsAndFailures)
{
    WriteFile(TARV_DDNS_CONF, "passwd=x\n");
    // If head still points here after a call, the out-pointer was left alone, both for a count of
    // 0 and for a failure.
    TARV_DDNS_SECTION sentinel{};
    TARV_DDNS_SECTION *head = &sentinel;
    EXPECT_EQ(TARVDDNSEnumSection(TARV_DDNS_CONF, &head), 0);
    EXPECT_EQ(head, &sentinel);

    unlink(TARV_DDNS_CONF);
    tarvtest::SyslogClear();
    EXPECT_EQ(TARVDDNSEnumSection(TARV_DDNS_CONF, &head), -1);
    EXPECT_EQ(head, &sentinel);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
    EXPECT_TRUE(SyslogContains("TARVDDNSEnumSection(ddns_enum_section.cpp:"));
    EXPECT_TRUE(SyslogContains("): Failed to enum /etc/ddns.conf, ret=-1, tarv_error=[900]"));

    EXPECT_EQ(TARVDDNSEnumSection(nullptr, &head), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(TLIBCErrGetFile(), nullptr);
    EXPECT_EQ(TARVDDNSEnumSection(TARV_DDNS_CONF, nullptr), -1);
}

}  // namespace

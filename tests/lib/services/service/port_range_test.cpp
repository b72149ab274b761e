/*
 * Checks the port range list in two ways: small cases with written-out results, and random
 * operations compared with a bitset that holds one bit per port. Lists are held by RangeOwner,
 * filled through AddRange and Fill, and read back as pairs by Of. Broken states what has to hold
 * after every change: nodes in ascending order with at least one free port between neighbours, the
 * right kind, and a count that matches the chain. Overlap and join also have to leave their second
 * list as it was.
 */
#include <gtest/gtest.h>

#include <bitset>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tarv/service.h"

namespace {

using Ranges = std::vector<std::pair<int, int>>;

// Ties a list to a scope, so that an ASSERT that returns early still frees it. A copy would hold
// the same pointer and free it twice, so the tests pass the member p around instead.
struct RangeOwner {
    TLIB_PORT_RANGE *p = TLIBPortRangeCreate();
    ~RangeOwner() { TLIBPortRangeFree(p); }
};

Ranges Of(const TLIB_PORT_RANGE *list)
{
    Ranges out;
    for (const TARV_SERVICE_CONF_PORT *n = list->first; n != nullptr; n = n->next)
        out.emplace_back(n->first, n->last);
    return out;
}

// The list's invariants; an empty text when they hold.
std::string Broken(const TLIB_PORT_RANGE *list)
{
    int count = 0;
    const TARV_SERVICE_CONF_PORT *prev = nullptr;
    for (const TARV_SERVICE_CONF_PORT *n = list->first; n != nullptr; prev = n, n = n->next) {
        ++count;
        if (n->last < n->first)
            return "inverted node";
        // Kind is 0 for a single port and 1 for a range, and a merge has to keep it right: 80
        // joined with 81 turns a node of kind 0 into one of kind 1.
        if (n->kind != (n->first != n->last ? 1 : 0))
            return "wrong kind";
        // Touching nodes count as broken too. After 10-19 a node at 20 fails, since 19 + 1 is not
        // below 20, while one at 21 passes.
        if (prev != nullptr && !(prev->last + 1 < n->first))
            return "nodes out of order, overlapping or touching";
    }
    return count == list->count ? "" : "wrong count";
}

void AddRange(TLIB_PORT_RANGE *list, int first, int last)
{
    // The item lives in this stack frame and is gone after the call, so the tests rely on the list
    // taking its values and not its address.
    TARV_SERVICE_CONF_PORT item{};
    item.kind = first == last ? 0 : 1;
    item.first = first;
    item.last = last;
    ASSERT_EQ(TLIBPortRangeAdd(list, &item), 0);
}

void Fill(TLIB_PORT_RANGE *list, const Ranges &ranges)
{
    for (const auto &[first, last] : ranges)
        AddRange(list, first, last);
}

// The cases sit on the edges of the merge rule: 20-29 touches 10-19 and gives 10-29, while 21
// leaves port 20 free and stays a node of its own. Ports 0 and 65535 are covered as the ends of
// the range.
TEST(PortRange, AddMergesAndKeepsOrder)
{
    struct Case {
        const char *name;
        Ranges before;
        std::pair<int, int> add;
        Ranges after;
    } cases[] = {
        {"touching after", {{10, 19}}, {20, 29}, {{10, 29}}},
        {"apart after", {{10, 19}}, {21, 21}, {{10, 19}, {21, 21}}},
        {"inside", {{10, 19}}, {15, 15}, {{10, 19}}},
        {"covering two", {{10, 19}, {25, 30}}, {5, 40}, {{5, 40}}},
        {"apart before", {{10, 19}}, {8, 8}, {{8, 8}, {10, 19}}},
        {"touching before", {{10, 19}}, {9, 9}, {{9, 19}}},
        {"bridging a gap", {{10, 19}, {21, 30}}, {20, 20}, {{10, 30}}},
        {"into an empty list", {}, {0, 0}, {{0, 0}}},
        {"after every node", {{1, 2}, {5, 6}}, {65535, 65535}, {{1, 2}, {5, 6}, {65535, 65535}}},
        {"overlapping the end of one", {{1, 10}, {50, 60}}, {5, 20}, {{1, 20}, {50, 60}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RangeOwner list;
        Fill(list.p, c.before);
        AddRange(list.p, c.add.first, c.add.second);
        EXPECT_EQ(Of(list.p), c.after);
        EXPECT_EQ(Broken(list.p), "");
    }
}

TEST(PortRange, SinglePortItemsGetTheirLastPortAndInvertedOnesAreRefused)
{
    RangeOwner list;
    TARV_SERVICE_CONF_PORT single{};
    single.kind = 0;
    single.first = 80;
    single.last = 0;
    // A single port may come with its last port unset: 0 becomes 80 here.
    ASSERT_EQ(TLIBPortRangeAdd(list.p, &single), 0);
    EXPECT_EQ(single.last, 80);  // in the caller's item

    TARV_SERVICE_CONF_PORT inverted{};
    inverted.kind = 1;
    inverted.first = 200;
    inverted.last = 100;
    // The refused item must leave the list as it was, which the range and count checks below
    // confirm.
    EXPECT_EQ(TLIBPortRangeAdd(list.p, &inverted), -1);
    EXPECT_EQ(Of(list.p), (Ranges{{80, 80}}));
    EXPECT_EQ(list.p->count, 1);
    EXPECT_EQ(TLIBPortRangeAdd(nullptr, &single), -1);
    EXPECT_EQ(TLIBPortRangeAdd(list.p, nullptr), -1);
}

TEST(PortRange, ImportJoinAndOverlap)
{
    RangeOwner imported;
    // The empty field between the two commas is skipped, and 81 merges with the 80 read first, so
    // five fields end as three nodes.
    ASSERT_EQ(TLIBPortRangeImport(imported.p, "80,443,8000:8010,,81"), 0);
    EXPECT_EQ(Of(imported.p), (Ranges{{80, 81}, {443, 443}, {8000, 8010}}));
    EXPECT_EQ(imported.p->count, 3);
    // A field that is no range in order fails; what came before it stays.
    RangeOwner partial;
    EXPECT_EQ(TLIBPortRangeImport(partial.p, "5, 9:3, 7"), -1);
    EXPECT_EQ(Of(partial.p), (Ranges{{5, 5}}));
    EXPECT_EQ(TLIBPortRangeImport(partial.p, nullptr), -1);

    RangeOwner a, b, out;
    Fill(a.p, {{1, 100}});
    Fill(b.p, {{50, 50}, {60, 70}, {200, 200}});
    // Ports 50 and 60 to 70 lie inside 1-100 and are taken over; 200 lies outside and is dropped.
    ASSERT_EQ(TLIBPortRangeOverlap(a.p, b.p, out.p), 0);
    EXPECT_EQ(Of(out.p), (Ranges{{50, 50}, {60, 70}}));
    EXPECT_EQ(Of(b.p), (Ranges{{50, 50}, {60, 70}, {200, 200}}));

    RangeOwner empty, none;
    ASSERT_EQ(TLIBPortRangeOverlap(a.p, empty.p, none.p), 0);
    ASSERT_EQ(TLIBPortRangeOverlap(empty.p, a.p, none.p), 0);
    EXPECT_EQ(Of(none.p), Ranges{});

    // The output is not emptied: its old ports merge with the new ones.
    RangeOwner five, six;
    Fill(five.p, {{5, 5}});
    Fill(six.p, {{6, 8}});
    // The same list serves as both inputs, and its overlap with itself is 6-8. That touches the 5
    // already in the output, which gives the single node 5-8.
    ASSERT_EQ(TLIBPortRangeOverlap(six.p, six.p, five.p), 0);
    EXPECT_EQ(Of(five.p), (Ranges{{5, 8}}));
    EXPECT_EQ(five.p->count, 1);

    RangeOwner joined;
    Fill(joined.p, {{1, 1}, {10, 12}});
    ASSERT_EQ(TLIBPortRangeJoin(joined.p, b.p), 0);
    EXPECT_EQ(Of(joined.p), (Ranges{{1, 1}, {10, 12}, {50, 50}, {60, 70}, {200, 200}}));
    // Joining a list to itself must come to an end and add nothing, although it reads the nodes it
    // is changing.
    ASSERT_EQ(TLIBPortRangeJoin(joined.p, joined.p), 0);
    EXPECT_EQ(joined.p->count, 5);
    EXPECT_EQ(TLIBPortRangeJoin(joined.p, nullptr), -1);
    EXPECT_EQ(TLIBPortRangeOverlap(a.p, nullptr, out.p), -1);
}

TEST(PortRange, NodeChainCanBeTakenOver)
{
    RangeOwner list;
    ASSERT_EQ(TLIBPortRangeImport(list.p, "1:3,7"), 0);
    TARV_SERVICE_CONF_PORT *chain = list.p->first;
    // The owner still frees its list at the end of the scope. Without clearing first, the nodes
    // would be freed there a second time.
    list.p->first = nullptr;
    list.p->count = 0;
    TLIBServiceConfPortListFree(chain);
}

// Every operation on random ranges, checked against a plain set of 65,536 ports.
TEST(PortRange, RandomOperationsMatchAPortSet)
{
    using Set = std::bitset<65536>;
    // A fixed seed gives the same std::mt19937 numbers on each run, so a failing round can be
    // repeated.
    const unsigned seed = 20261216;
    printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    // Gives a range of 1 to span ports, cut at the last port: a start of 65530 with 39 more ends
    // at 65535.
    auto randomRange = [&](int span) {
        const int first = static_cast<int>(rng() % 65536);
        const int last = first + static_cast<int>(rng() % span);
        return std::make_pair(first, last > 65535 ? 65535 : last);
    };
    // Turns the set into its longest unbroken runs. Neighbouring bits fall into one run, which
    // matches the list's rule that touching ranges merge.
    auto runs = [](const Set &set) {
        Ranges out;
        for (int p = 0; p < 65536; ++p) {
            if (!set[p])
                continue;
            int q = p;
            while (q + 1 < 65536 && set[q + 1])
                ++q;
            out.emplace_back(p, q);
            p = q;
        }
        return out;
    };
    auto mark = [](Set &set, int first, int last) {
        for (int p = first; p <= last; ++p)
            set.set(p);
    };

    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        RangeOwner a, b, out;
        Set sa, sb, sout;
        for (int i = 0; i < 60; ++i) {
            // Every third range may be up to 4000 ports wide and the others up to 40, so wide
            // ranges get to swallow narrow ones.
            const auto [f1, l1] = randomRange(i % 3 == 0 ? 4000 : 40);
            AddRange(a.p, f1, l1);
            mark(sa, f1, l1);
            const auto [f2, l2] = randomRange(i % 4 == 0 ? 3000 : 25);
            AddRange(b.p, f2, l2);
            mark(sb, f2, l2);
            // Checked after each pair of additions, so a broken list is caught at the step that
            // broke it.
            ASSERT_EQ(Broken(a.p), "");
            ASSERT_EQ(Broken(b.p), "");
        }
        std::string text;
        for (int i = 0; i < 20; ++i) {
            const auto [f, l] = randomRange(100);
            text += (i ? "," : "") + (f == l ? std::to_string(f) : std::to_string(f) + ":" + std::to_string(l));
            mark(sa, f, l);
        }
        ASSERT_EQ(TLIBPortRangeImport(a.p, text.c_str()), 0);
        ASSERT_EQ(Broken(a.p), "");
        EXPECT_EQ(Of(a.p), runs(sa));

        // The output starts with a range of its own, because an overlap adds to what is there;
        // hence sout in the expected union.
        const auto [f, l] = randomRange(500);
        AddRange(out.p, f, l);
        mark(sout, f, l);
        ASSERT_EQ(TLIBPortRangeOverlap(a.p, b.p, out.p), 0);
        ASSERT_EQ(Broken(out.p), "");
        EXPECT_EQ(Of(out.p), runs(sout | (sa & sb)));

        ASSERT_EQ(TLIBPortRangeJoin(a.p, b.p), 0);
        ASSERT_EQ(Broken(a.p), "");
        EXPECT_EQ(Of(a.p), runs(sa | sb));
        EXPECT_EQ(Of(b.p), runs(sb));
    }
}

}  // namespace

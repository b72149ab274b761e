/*
 * Checks that a list of do and undo steps runs in order, stops at the first failure and undoes the
 * finished steps backwards, as far as the last Keep. Each step appends to an event vector, which
 * the tests compare with the expected order. A shared helper builds the steps where they only
 * record; the last test writes its own, because they call StopUndo on the very list that is
 * running them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "share/share_steps.h"

namespace {

using tarv::share::StepList;

// Each step records its do and undo; the failing one is named by its index.
struct Trace {
    std::vector<std::string> events;
    // The label points into an element of names, so growth of that vector could invalidate the
    // labels of earlier steps; callers reserve room for all steps first. The lambdas hold this, so
    // the Trace must stay in place until Run has returned.
    void Add(StepList &list, const std::string &name, bool ok, bool undoable = true)
    {
        names.push_back(name);
        const char *label = names.back().c_str();
        list.Add(
            label,
            [this, name, ok] {
                events.push_back("do " + name);
                return ok;
            },
            undoable ? std::function<void()>([this, name] { events.push_back("undo " + name); })
                     : std::function<void()>());
    }
    std::vector<std::string> names;
};

TEST(ShareSteps, FailureUndoesFinishedStepsInReverseUpToTheLastKeep)
{
    struct Case {
        int keepAfter;  // -1: no point of no return
        int failAt;     // -1: every step succeeds
        std::vector<std::string> want;
    };
    // The failed step itself is never undone. With keepAfter 1 and failAt 3, only c lies after the
    // Keep, so only c is undone. With failAt 1, b fails before the Keep behind it is reached, so a
    // is still undone.
    const std::vector<Case> cases = {
        {-1, -1, {"do a", "do b", "do c", "do d"}},
        {-1, 2, {"do a", "do b", "do c", "undo b", "undo a"}},
        {-1, 0, {"do a"}},
        {1, 3, {"do a", "do b", "do c", "do d", "undo c"}},
        {1, 1, {"do a", "do b", "undo a"}},
        {2, 3, {"do a", "do b", "do c", "do d"}},
    };
    for (const Case &c : cases) {
        StepList list;
        Trace trace;
        trace.names.reserve(4);
        const char *labels[] = {"a", "b", "c", "d"};
        for (int i = 0; i < 4; ++i) {
            trace.Add(list, labels[i], i != c.failAt, true);
            if (i == c.keepAfter)
                list.Keep();
        }
        const bool ok = list.Run("test change");
        EXPECT_EQ(ok, c.failAt < 0) << c.keepAfter << "/" << c.failAt;
        EXPECT_EQ(trace.events, c.want) << c.keepAfter << "/" << c.failAt;
        if (c.failAt >= 0)
            ASSERT_NE(list.Failed(), nullptr);
        else
            EXPECT_EQ(list.Failed(), nullptr);
    }
}

TEST(ShareSteps, StepsWithoutUndoAreSkippedOnTheWayBack)
{
    StepList list;
    Trace trace;
    trace.names.reserve(3);
    // This step gets an empty std::function as its undo; calling it would throw, so the way back
    // has to pass over it.
    trace.Add(list, "check", true, false);
    trace.Add(list, "store", true);
    trace.Add(list, "hooks", false);
    EXPECT_FALSE(list.Run("test change"));
    EXPECT_STREQ(list.Failed(), "hooks");
    EXPECT_EQ(trace.events, (std::vector<std::string>{"do check", "do store", "do hooks", "undo store"}));
}

// An undo (or a failed step) that cannot put its part back stops the way back there; a
// step that runs a list of its own is undone like any other.
TEST(ShareSteps, StopUndoLeavesTheStepsBeforeItAsTheyAre)
{
    struct Case {
        const char *what;
        bool stopInUndoOfB, stopInFailedStep;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases = {
        {"no stop", false, false, {"do a", "do b", "do c", "undo b", "undo a"}},
        {"undo of b stops", true, false, {"do a", "do b", "do c", "undo b"}},
        {"failed step stops", false, true, {"do a", "do b", "do c"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        StepList list;
        std::vector<std::string> events;
        list.Add("a", [&] { events.push_back("do a"); return true; }, [&] { events.push_back("undo a"); });
        // The undo of b is recorded before it calls StopUndo, so "undo b" still appears and only
        // "undo a" is missing.
        list.AddList("b", [&] { events.push_back("do b"); return true; }, [&] {
            events.push_back("undo b");
            if (c.stopInUndoOfB)
                list.StopUndo();
        });
        // Here StopUndo comes before the step reports its failure, so it must already hold when
        // the way back would begin: neither b nor a is undone.
        list.Add("c", [&] {
            events.push_back("do c");
            if (c.stopInFailedStep)
                list.StopUndo();
            return false;
        });
        EXPECT_FALSE(list.Run("test change"));
        EXPECT_STREQ(list.Failed(), "c");
        EXPECT_EQ(events, c.want);
    }
}

}  // namespace

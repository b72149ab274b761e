#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "common/guard.h"
#include "tarv_test.h"

namespace {

// A record of the library's kind: a linked list freed node by node, whose free function
// counts what it was handed.
struct Node {
    int value;
    Node *next;
};

std::vector<int> g_freed;

void NodeListFree(Node *list)
{
    while (list != nullptr) {
        Node *next = list->next;
        g_freed.push_back(list->value);
        delete list;
        list = next;
    }
}

// The form that takes the address of the pointer and clears it.
int NodeListFreeAt(Node **list)
{
    NodeListFree(*list);
    *list = nullptr;
    return 0;
}

// A filler of the library's kind: pushes a node at the head, which moves.
int NodePush(Node **list, int value)
{
    *list = new Node{value, *list};
    return 0;
}

using NodeOwner = tarv::Owner<Node, NodeListFree>;
using NodeOwnerAt = tarv::Owner<Node, NodeListFreeAt>;

class OwnerTest : public ::testing::Test {
protected:
    void SetUp() override { g_freed.clear(); }
};

// Leaves the scope early or by an exception, as the library's multi-exit functions do.
template <class Owned>
int Leave(int how)
{
    Owned list(new Node{1, new Node{2, nullptr}});
    if (how == 0)
        return -1;
    if (how == 1)
        throw std::runtime_error("out");
    return 0;
}

TEST_F(OwnerTest, FreesTheWholeRecordOnceOnEveryWayOut)
{
    for (int how : {0, 1, 2}) {
        for (bool byAddress : {false, true}) {
            SCOPED_TRACE(testing::Message() << "exit " << how << (byAddress ? ", free of T**" : ", free of T*"));
            g_freed.clear();
            try {
                byAddress ? Leave<NodeOwnerAt>(how) : Leave<NodeOwner>(how);
            } catch (const std::runtime_error &) {
                EXPECT_EQ(how, 1);
            }
            EXPECT_EQ(g_freed, (std::vector<int>{1, 2}));
        }
    }
}

TEST_F(OwnerTest, EmptyAndReleasedOwnersFreeNothing)
{
    Node *kept = nullptr;
    {
        NodeOwnerAt empty;
        NodeOwner owner(new Node{7, nullptr});
        kept = owner.release();
    }
    EXPECT_TRUE(g_freed.empty());
    NodeListFree(kept);
    EXPECT_EQ(g_freed, (std::vector<int>{7}));
}

TEST_F(OwnerTest, ResetFreesTheOldRecordAtOnce)
{
    NodeOwnerAt owner(new Node{1, nullptr});
    owner.reset(new Node{2, nullptr});
    EXPECT_EQ(g_freed, (std::vector<int>{1}));
    owner.reset();
    EXPECT_EQ(g_freed, (std::vector<int>{1, 2}));
}

TEST_F(OwnerTest, AddrOwnsWhatAFillerLeavesAndFollowsAMovingHead)
{
    {
        NodeOwner list;
        ASSERT_EQ(NodePush(tarv::Addr(list), 1), 0);
        Node *first = list.get();
        ASSERT_NE(first, nullptr);
        // The filler sees the current head and the owner follows the new one.
        ASSERT_EQ(NodePush(tarv::Addr(list), 2), 0);
        ASSERT_NE(list.get(), first);
        EXPECT_EQ(list->value, 2);
        EXPECT_EQ(list->next, first);
        EXPECT_TRUE(g_freed.empty());
    }
    EXPECT_EQ(g_freed, (std::vector<int>{2, 1}));

    // A filler that frees the list through its address leaves the owner empty.
    g_freed.clear();
    NodeOwner list(new Node{5, nullptr});
    NodeListFreeAt(tarv::Addr(list));
    EXPECT_EQ(list.get(), nullptr);
    EXPECT_EQ(g_freed, (std::vector<int>{5}));
}

}  // namespace

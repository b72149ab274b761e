/*
 * Checks a result record that holds a small header and one int code per item in a single block,
 * plus a flag for hook failure. Init and Expand may hand back another block, so the tests carry on
 * with the returned pointer. Bad calls are checked by return value and, in several cases, by the
 * error code and the logged condition.
 */
#include <gtest/gtest.h>

#include "tarv/error.h"
#include "tarv/mresult.h"
#include "tarv_test.h"

namespace {

TEST(MResult, NewRecordIsEmpty)
{
    TLIBMRESULT *m = TLIBCMResultAlloc();
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(0u, m->nItems);
    EXPECT_EQ(80u, m->cbAlloc);
    EXPECT_EQ(0, m->blPluginError);
    EXPECT_EQ(nullptr, TLIBCMResultCoreErrorsGet(m));
    EXPECT_EQ(1, TLIBCMResultPluginSuccess(m));
    TLIBCMResultFree(m);
    TLIBCMResultFree(nullptr);
}

TEST(MResult, InitGrowsOnlyWhenTheItemsDoNotFit)
{
    TLIBMRESULT *m = TLIBCMResultAlloc();
    ASSERT_NE(nullptr, m);
    m = TLIBCMResultInit(m, 16, TLIB_ERR_EXEC);
    ASSERT_NE(nullptr, m);
    // 16 items need 16 + 16 * 4 = 80 bytes, just what a new record holds, so nothing grows.
    EXPECT_EQ(80u, m->cbAlloc);
    EXPECT_EQ(16u, m->nItems);

    ASSERT_EQ(0, TLIBCMResultSetPluginError(m));
    m = TLIBCMResultInit(m, 17, TLIB_ERR_EXEC);
    ASSERT_NE(nullptr, m);
    // 17 items need 16 + 17 * 4 = 84 bytes, rounded up to a multiple of 8: 88.
    EXPECT_EQ(88u, m->cbAlloc);
    EXPECT_EQ(1, TLIBCMResultPluginSuccess(m)) << "Init clears the hook flag";
    const int *codes = TLIBCMResultCoreErrorsGet(m);
    ASSERT_NE(nullptr, codes);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(TLIB_ERR_EXEC, codes[i]) << i;

    // A changed last slot shows that Init refills the codes even when the block is already big
    // enough.
    ASSERT_EQ(0, TLIBCMResultSetCoreError(m, 16, 0));
    m = TLIBCMResultInit(m, 17, 0x2000);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(88u, m->cbAlloc);
    EXPECT_EQ(0x2000, TLIBCMResultCoreErrorsGet(m)[16]);

    // Many items: every code is reachable and set.
    m = TLIBCMResultInit(m, 5000, 7);
    ASSERT_NE(nullptr, m);
    EXPECT_GE(m->cbAlloc, 5000u * 4 + 16);
    EXPECT_EQ(0, TLIBCMResultSetCoreError(m, 4999, 9));
    EXPECT_EQ(7, TLIBCMResultCoreErrorsGet(m)[4998]);
    EXPECT_EQ(9, TLIBCMResultCoreErrorsGet(m)[4999]);
    TLIBCMResultFree(m);
}

TEST(MResult, ExpandRoundsTheSize)
{
    TLIBMRESULT *m = TLIBCMResultAlloc();
    ASSERT_NE(nullptr, m);
    // Expand takes a size in bytes, not an item count; 101 goes up to 104.
    m = TLIBCMResultExpand(m, 101);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(104u, m->cbAlloc);
    TLIBCMResultFree(m);
}

TEST(MResult, CountsThatCannotFitFail)
{
    // 2^30 items would wrap a 32-bit size to 16 bytes.
    TLIBMRESULT *m = TLIBCMResultAlloc();
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(nullptr, TLIBCMResultInit(m, 1u << 30, 0));  // frees the old block
    EXPECT_EQ(TLIB_ERR_OUT_OF_MEMORY, TLIBCErrGet());
}

TEST(MResult, IndexOutOfRangeChangesNothing)
{
    TLIBMRESULT *m = TLIBCMResultInit(TLIBCMResultAlloc(), 3, 0);
    ASSERT_NE(nullptr, m);
    tarvtest::SyslogClear();
    EXPECT_EQ(-1, TLIBCMResultSetCoreError(m, 3, 0x0100));
    EXPECT_EQ(TLIB_ERR_BAD_PARAMETER, TLIBCErrGet());
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (idx < pMResult->nItems)=[0]"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(0, m->coreError[i]);
    // The 80-byte block has room for 16 codes, so reading slot 3 stays inside it.
    EXPECT_EQ(0, m->coreError[3]) << "the slot past the items stays untouched";
    TLIBCMResultFree(m);
}

TEST(MResult, NullRecord)
{
    tarvtest::SyslogClear();
    EXPECT_EQ(nullptr, TLIBCMResultInit(nullptr, 1, 0));
    EXPECT_EQ(TLIB_ERR_BAD_PARAMETER, TLIBCErrGet());
    EXPECT_TRUE(tarvtest::SyslogContains("Invaild Argument (((void *)0) != pMResult)=[0]"));
    EXPECT_EQ(nullptr, TLIBCMResultExpand(nullptr, 100));
    EXPECT_EQ(nullptr, TLIBCMResultCoreErrorsGet(nullptr));
    EXPECT_EQ(-1, TLIBCMResultSetCoreError(nullptr, 0, 0));
    EXPECT_EQ(-1, TLIBCMResultSetPluginError(nullptr));
    // Null counts as no success: 0 here, where the setters give -1.
    EXPECT_EQ(0, TLIBCMResultPluginSuccess(nullptr));
}

}  // namespace

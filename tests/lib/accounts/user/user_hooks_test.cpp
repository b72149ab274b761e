// The user module's answers to group below it: there in every program that links the
// library, and, where a program has none, a group database build fails as it does when
// the user database cannot be opened, leaving no cache behind.
#include <gtest/gtest.h>

#include <string>

#include "../group/group_fixture.h"
#include "group/user_hooks.h"
#include "tarv/error.h"
#include "tarv/group.h"
#include "tarv_test.h"

namespace {

using accounts::K;
using accounts::Value;

TEST(UserHooks, RegisteredInEveryProgram)
{
    EXPECT_NE(tarv::group::GetUserHooks(), nullptr);
}

TEST(UserHooksMissing, GroupDatabaseBuildFails)
{
    groups::Write();
    {
        tarvtest::HooksRemoved<tarv::group::UserHooks> noUser(tarv::group::GetUserHooks, tarv::group::SetUserHooks);
        EXPECT_EQ(TARVGroupDBRebuild(), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_OPEN);
        EXPECT_FALSE(tarvtest::Exists(groups::CachePath(".name.3827")));
    }

    ASSERT_EQ(TARVGroupDBRebuild(), 0) << std::hex << TLIBCErrGet();
    EXPECT_EQ(Value(groups::CachePath(".name.3827"), K("STAFF")), K("staff:x:1000:u1"));
}

}  // namespace

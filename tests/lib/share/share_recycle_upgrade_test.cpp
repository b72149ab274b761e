// The recycle-bin upgrade over many shares gives the files, cache records and hook calls
// that switching the shares one full share change at a time gave (golden files taken from
// that). With TARV_WRITE_GOLDEN=1 the test prints each file framed as
// "@@golden <name> <bytes>" instead of comparing (the source tree is read-only here).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "many_shares_fixture.h"
#include "tarv/error.h"
#include "tarv/share.h"
#include "tarv_test.h"

using tarvtest::ReadFile;

namespace {

const manyshares::Size kSize{40, 300, 60};

std::string GoldenPath(const std::string &name)
{
    return std::string(TARV_SOURCE_DIR) + "/tests/lib/share/golden/recycle_upgrade." + name;
}

void ExpectGolden(const std::string &name, const std::string &actual)
{
    const char *write = getenv("TARV_WRITE_GOLDEN");
    if (write != nullptr && strcmp(write, "1") == 0) {
        printf("@@golden %s %zu\n", name.c_str(), actual.size());
        fwrite(actual.data(), 1, actual.size(), stdout);
        fflush(stdout);
        return;
    }
    EXPECT_EQ(actual, ReadFile(GoldenPath(name))) << name;
}

std::string HookCalls() { return tarvtest::Exists(manyshares::kHookCalls) ? ReadFile(manyshares::kHookCalls) : ""; }

class ShareRecycleUpgrade : public manyshares::Appliance {};

// Each hook call shows smb.conf as it stood at that moment: the post call of a share
// already counts that share as switched.
TEST_F(ShareRecycleUpgrade, ManySharesWithHooksGiveTheSameFilesAndCalls)
{
    Build(kSize, true);
    TLIBCErrSetCode(0);
    ASSERT_EQ(TARVShareRecycleBinConfUpgrade(), 0) << std::hex << TLIBCErrGet();
    ExpectGolden("smb.conf", ReadFile(shares::kSmbConf));
    ExpectGolden("cache", manyshares::CacheRecords());
    ExpectGolden("hooks", HookCalls());
    ExpectGolden("tarvinfo.conf", ReadFile(manyshares::kInfo));
}

TEST_F(ShareRecycleUpgrade, ManySharesWithoutHooksGiveTheSameFiles)
{
    Build(kSize, false);
    ASSERT_EQ(TARVShareRecycleBinConfUpgrade(), 0) << std::hex << TLIBCErrGet();
    ExpectGolden("smb.conf", ReadFile(shares::kSmbConf));
    ExpectGolden("cache", manyshares::CacheRecords());
    ExpectGolden("tarvinfo.conf", ReadFile(manyshares::kInfo));
    EXPECT_EQ(HookCalls(), "");
}

// A share that cannot be stored stops the upgrade: the shares before it are switched in
// smb.conf as in the cache, with or without hook scripts, and the old switch stays.
class ShareRecycleUpgradeStop : public manyshares::Appliance {
protected:
    void Check(bool hook)
    {
        Build(kSize, hook, 20);
        TLIBCErrSetCode(0);
        EXPECT_EQ(TARVShareRecycleBinConfUpgrade(), -1);
        EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NO_VOLUME_ROOT);
        ExpectGolden("stopped.smb.conf", ReadFile(shares::kSmbConf));
        ExpectGolden("stopped.cache", manyshares::CacheRecords());
        ExpectGolden("stopped.tarvinfo.conf", ReadFile(manyshares::kInfo));
        if (hook)
            ExpectGolden("stopped.hooks", HookCalls());
        else
            EXPECT_EQ(HookCalls(), "");
    }
};

TEST_F(ShareRecycleUpgradeStop, WithHooks) { Check(true); }

TEST_F(ShareRecycleUpgradeStop, WithoutHooks) { Check(false); }

}  // namespace

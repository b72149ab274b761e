// The recycle-bin upgrade over many shares gives the files, cache records and hook calls
// that switching the shares one full share change at a time gave (golden files taken from
// that). With TARV_WRITE_GOLDEN=1 the test prints each file framed as
// "@@golden <name> <bytes>" instead of comparing (the source tree is read-only here).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "many_shares_fixture.h"
#include "share/share_internal.h"
#include "tarv/error.h"
#include "tarv/share.h"
#include "tarv_test.h"

using tarvtest::ReadFile;

namespace {

const manyshares::Size kSize{40, 300, 60};

std::string GoldenPath(const std::string &name)
{
    return std::string(TARV_SOURCE_DIR) + "/tests/lib/accounts/share/golden/recycle_upgrade." + name;
}

void ExpectGolden(const std::string &name, const std::string &actual)
{
    tarvtest::ExpectGolden(GoldenPath(name), name, actual);
}

std::string HookCalls() { return tarvtest::Exists(manyshares::kHookCalls) ? ReadFile(manyshares::kHookCalls) : ""; }

// The same files whether smb.conf is written after every change (hook scripts read it,
// or every share keeps an access-map entry read from it) or once at the end.
struct Variant {
    const char *what;
    bool hook;
    bool disks;
};
const Variant kVariants[] = {
    {"hooks, disks", true, true},
    {"no hooks, disks", false, true},
    {"hooks, no disks", true, false},
    {"no hooks, no disks", false, false},
};

class ShareRecycleUpgrade : public manyshares::Appliance, public ::testing::WithParamInterface<Variant> {};

// Each hook call shows smb.conf as it stood at that moment: the post call of a share
// already counts that share as switched.
TEST_P(ShareRecycleUpgrade, ManySharesGiveTheSameFilesAndCalls)
{
    const Variant &v = GetParam();
    Build(kSize, v.hook, -1, v.disks);
    TLIBCErrSetCode(0);
    ASSERT_EQ(TARVShareRecycleBinConfUpgrade(), 0) << std::hex << TLIBCErrGet();
    ExpectGolden("smb.conf", ReadFile(shares::kSmbConf));
    ExpectGolden("cache", manyshares::CacheRecords());
    ExpectGolden("tarvinfo.conf", ReadFile(manyshares::kInfo));
    if (v.hook)
        ExpectGolden("hooks", HookCalls());
    else
        EXPECT_EQ(HookCalls(), "");
}

// A share that cannot be stored stops the upgrade: the shares before it are switched in
// smb.conf as in the cache, and the old switch stays.
TEST_P(ShareRecycleUpgrade, StopAtAShareKeepsWhatWasSwitchedBeforeIt)
{
    const Variant &v = GetParam();
    Build(kSize, v.hook, 20, v.disks);
    TLIBCErrSetCode(0);
    EXPECT_EQ(TARVShareRecycleBinConfUpgrade(), -1);
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_NO_VOLUME_ROOT);
    ExpectGolden("stopped.smb.conf", ReadFile(shares::kSmbConf));
    ExpectGolden("stopped.cache", manyshares::CacheRecords());
    ExpectGolden("stopped.tarvinfo.conf", ReadFile(manyshares::kInfo));
    if (v.hook)
        ExpectGolden("stopped.hooks", HookCalls());
    else
        EXPECT_EQ(HookCalls(), "");
}

INSTANTIATE_TEST_SUITE_P(Variants, ShareRecycleUpgrade, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant> &info) {
                             std::string name;
                             for (const char *c = info.param.what; *c != '\0'; ++c)
                                 if (isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

// Another process writes smb.conf as it stood between two changes of a batch, so that the
// next open rebuilds the cache from it: the change it did not show yet is stored again.
class ShareChangeBatch : public manyshares::Appliance {};

TEST_F(ShareChangeBatch, ChangeLostToARebuildIsStoredAgain)
{
    Build({3, 10, 3}, false);
    const std::string conf = ReadFile(shares::kSmbConf);
    tarv::share::ChangeBatch batch;
    ASSERT_EQ(tarv::share::ShareRecycleStatusSetIn(&batch, "data0001", 1), 0);
    EXPECT_EQ(ReadFile(shares::kSmbConf), conf);
    tarvtest::WriteFile(shares::kSmbConf, conf);
    accounts::SetMtime(shares::kSmbConf, time(nullptr) - 100);
    ASSERT_EQ(tarv::share::ShareRecycleStatusSetIn(&batch, "Dept-0002", 1), 0);
    ASSERT_EQ(batch.Flush(), 0);
    for (const char *name : {"data0001", "Dept-0002"}) {
        EXPECT_TRUE(shares::Has(shares::Section(name), "\tenable recycle bin=yes\n")) << name;
        shares::ShareOwner s;
        ASSERT_EQ(TARVShareGet(name, &s.p), 0) << name;
        EXPECT_EQ(s.p->status & TARV_SHARE_STATUS_RECYCLE, TARV_SHARE_STATUS_RECYCLE) << name;
    }
}

}  // namespace

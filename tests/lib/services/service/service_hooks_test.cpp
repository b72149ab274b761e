// The services level's answers to the modules below it: there in every program that links
// the library, and, where a program has none, the lower call fails as the service step it
// stands for would, without a crash.
#include <gtest/gtest.h>

#include <functional>

#include "../../accounts/index/index_fixture.h"
#include "firewall/service_hooks.h"
#include "index/service_hooks.h"
#include "net/service_hooks.h"
#include "share/service_hooks.h"
#include "tarv/firewall.h"
#include "tarv/index.h"
#include "tarv/share.h"
#include "tarv/wins.h"
#include "tarv_test.h"

namespace {

using tarvtest::HooksRemoved;

// Checks that the four sets of service hooks are registered in a program that merely links the
// library, and what lower-level calls answer once the hooks are taken away. A table pairs each
// call with its result in both states. Each row runs first with the hooks, then again with the
// four sets removed together.
TEST(ServiceHooks, RegisteredInEveryProgram)
{
    EXPECT_NE(tarv::net::GetServiceHooks(), nullptr);
    EXPECT_NE(tarv::index::GetServiceHooks(), nullptr);
    EXPECT_NE(tarv::share::GetServiceHooks(), nullptr);
    EXPECT_NE(tarv::firewall::GetServiceHooks(), nullptr);
}

class ServiceHooksMissing : public ::testing::Test {
protected:
    indextest::Volume volume_;
};

TEST_F(ServiceHooksMissing, LowerCallsFailAsTheServiceStep)
{
    // With the other folder removed, "svc_x" can be found only through the one definition file
    // written here.
    tarvtest::RemoveAll("/usr/local/etc/services.d");
    tarvtest::MakeDirs("/usr/tarv/etc/services.d");
    tarvtest::WriteFile("/usr/tarv/etc/services.d/x.sc", "[svc_x]\ntitle=X\ndesc=X\ndst.ports=7001\n");
    // Reduces the lookup to 1 or 0 and frees the list before returning. The lookup result points
    // into that list, so it is turned into a bool first.
    const auto listsDefined = [] {
        TARV_FW_SERVICE *list = nullptr;
        TARVFirewallServiceEnum(&list);
        const bool found = TARVFirewallServiceFind(list, "svc_x") != nullptr;
        TARVFirewallServiceListFree(list);
        return found ? 1 : 0;
    };
    const struct {
        const char *what;
        std::function<int()> call;
        int with;  // -2: not called with the hooks, it would act on the real services
        int without;
    } cases[] = {
        {"firewall: the definition files' services", listsDefined, 1, 0},
        {"share: the service bit of a service share",
         [] { return (TARVShareDefaultStatusGet("homes") & TARV_SHARE_STATUS_SERVICE) != 0 ? 1 : 0; }, 1, 0},
        {"index: a folder of a personal home",
         [] { return IndexPersonalFolderMatch("/volume1/homes/alice/photo/x.jpg", "photo", nullptr, 0); }, 1, 0},
        {"wins: Samba switched through the service manager", [] { return TarvWinNetwork(1); }, -2, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The Samba row is skipped here and runs only without hooks, where -1 is expected.
        if (c.with != -2)
            EXPECT_EQ(c.call(), c.with);
        // The guards are made after the first call and end with the loop body, so the next row
        // finds the hooks back in place. Moving them above the first call would make it run
        // without hooks.
        HooksRemoved<tarv::net::ServiceHooks> net(tarv::net::GetServiceHooks, tarv::net::SetServiceHooks);
        HooksRemoved<tarv::index::ServiceHooks> index(tarv::index::GetServiceHooks, tarv::index::SetServiceHooks);
        HooksRemoved<tarv::share::ServiceHooks> share(tarv::share::GetServiceHooks, tarv::share::SetServiceHooks);
        HooksRemoved<tarv::firewall::ServiceHooks> firewall(tarv::firewall::GetServiceHooks,
                                                       tarv::firewall::SetServiceHooks);
        EXPECT_EQ(c.call(), c.without);
    }
}

}  // namespace

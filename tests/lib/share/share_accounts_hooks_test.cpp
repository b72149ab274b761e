// The share module's answers to index below it: there in every program that links the
// library, and, where a program has none, the index calls act as if no share held the
// path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "../index/index_fixture.h"
#include "index/share_hooks.h"
#include "tarv/error.h"
#include "tarv/index.h"
#include "tarv_test.h"

namespace {

using indextest::Queued;
using indextest::QueueOf;

// Takes one lower module's table away for the scope, and puts it back.
template <class Hooks>
class Without {
public:
    Without(const Hooks *(*get)(), void (*set)(const Hooks *)) : saved_(get()), set_(set) { set_(nullptr); }
    ~Without() { set_(saved_); }

private:
    const Hooks *saved_;
    void (*set_)(const Hooks *);
};

TEST(ShareAccountsHooks, RegisteredInEveryProgram)
{
    EXPECT_NE(tarv::index::GetShareHooks(), nullptr);
}

class ShareAccountsHooksMissing : public ::testing::Test {
protected:
    indextest::Volume volume_;
};

TEST_F(ShareAccountsHooksMissing, IndexQueuesNothing)
{
    const auto queue = [] {
        unlink(QueueOf("photo").c_str());
        TARVIndexFindexAdd("/volume1/photo/x.jpg", nullptr, TARV_FINDEX_ADD_FILE);
        return Queued("photo");
    };
    int inRecycle = -1;
    EXPECT_EQ(queue(), "a:x.jpg\n");
    EXPECT_EQ(IndexPersonalLibraryCheck("/volume1/photo/x.jpg", &inRecycle), 1);
    EXPECT_EQ(IndexPersonalLibraryCheck("/volume1/photo/#recycle/x.jpg", &inRecycle), 0);
    EXPECT_EQ(inRecycle, 1);

    Without<tarv::index::ShareHooks> index(tarv::index::GetShareHooks, tarv::index::SetShareHooks);
    EXPECT_EQ(queue(), "");
    EXPECT_EQ(TLIBCErrGet(), TLIB_ERR_BAD_PARAMETER);
    EXPECT_EQ(IndexPersonalLibraryCheck("/volume1/photo/x.jpg", &inRecycle), 0);
    EXPECT_EQ(IndexPersonalLibraryCheck("/volume1/photo/#recycle/x.jpg", &inRecycle), 0);
    EXPECT_EQ(inRecycle, 0);
}

}  // namespace

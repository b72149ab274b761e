// The index module's answers to ea below it: there in every program that links the
// library, and, where a program has none, ea's changes still happen and go unqueued.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "ea/index_hooks.h"
#include "index_fixture.h"
#include "tarv/ea.h"
#include "tarv/index.h"
#include "tarv_test.h"

namespace {

using indextest::Queued;
using indextest::QueueOf;
using tarvtest::Exists;
using tarvtest::ReadFile;
using tarvtest::WriteFile;

TEST(IndexHooks, RegisteredInEveryProgram)
{
    EXPECT_NE(tarv::ea::GetIndexHooks(), nullptr);
}

class IndexHooksMissing : public ::testing::Test {
protected:
    // Renames a.jpg to b.jpg with its metadata: the file and media queue lines it left.
    static std::string Rename()
    {
        unlink(TARV_MINDEX_QUEUE);
        unlink(QueueOf("photo").c_str());
        WriteFile("/volume1/photo/@eaDir/a.jpg@TarvEAStream", "stream");
        WriteFile("/volume1/photo/b.jpg", "jpeg");
        EXPECT_EQ(TARVEARename("/volume1/photo/a.jpg", "/volume1/photo/b.jpg", -1, nullptr), 0);
        EXPECT_EQ(ReadFile("/volume1/photo/@eaDir/b.jpg@TarvEAStream"), "stream");
        return Queued("photo") + (Exists(TARV_MINDEX_QUEUE) ? ReadFile(TARV_MINDEX_QUEUE) : "");
    }
    indextest::Volume volume_;
};

TEST_F(IndexHooksMissing, EaChangesGoUnqueued)
{
    EXPECT_EQ(Rename(), "N:b.jpg:a.jpg\nn:/volume1/photo/b.jpg:/volume1/photo/a.jpg\n");
    tarvtest::HooksRemoved<tarv::ea::IndexHooks> noIndex(tarv::ea::GetIndexHooks, tarv::ea::SetIndexHooks);
    EXPECT_EQ(Rename(), "");
}

}  // namespace

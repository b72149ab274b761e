// The wake-up of a running media indexer, in the suite's own PID namespace.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "index_fakes.h"
#include "index_fixture.h"
#include "tarv/index.h"
#include "tarv_test.h"

namespace {

class IndexWakeUpPidNs : public ::testing::Test {
protected:
    indextest::Volume volume_;
};

TEST_F(IndexWakeUpPidNs, RunningIndexerIsSignalledAndTheMarkerGoes)
{
    tarvtest::WriteFile(TARV_MINDEX_MARKER, "", 0777);
    tarvtest::IndexerStandIn indexer;
    EXPECT_EQ(TARVIndexIndexAdd("/volume1/photo/x", nullptr, 1), 0);
    EXPECT_EQ(indexer.WakeUps(), 1);
    EXPECT_FALSE(tarvtest::Exists(TARV_MINDEX_MARKER));
    EXPECT_EQ(tarvtest::ReadFile(TARV_MINDEX_QUEUE), "a:/volume1/photo/x\n");
}

}  // namespace

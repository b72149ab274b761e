// Registers the index module's answers to the calls the modules below it make: the queue
// lines that ea's copies, renames and removals ask for.
#include "ea/index_hooks.h"
#include "tarv/index.h"

// Keeps this file in every program that links the library (see lib/CMakeLists.txt).
extern "C" const char TarvHooksIndex = 0;

namespace {

using tarv::ea::FileIndexOp;
using tarv::ea::MediaIndexOp;

static_assert(static_cast<int>(FileIndexOp::kAddFile) == TARV_FINDEX_ADD_FILE);
static_assert(static_cast<int>(FileIndexOp::kDeleteFile) == TARV_FINDEX_DELETE_FILE);
static_assert(static_cast<int>(FileIndexOp::kAddDir) == TARV_FINDEX_ADD_DIR);
static_assert(static_cast<int>(FileIndexOp::kRename) == TARV_FINDEX_RENAME);
static_assert(static_cast<int>(FileIndexOp::kDeleteDir) == TARV_FINDEX_DELETE_DIR);
static_assert(static_cast<int>(MediaIndexOp::kAddFile) == TARV_MINDEX_ADD_FILE);
static_assert(static_cast<int>(MediaIndexOp::kDeleteFile) == TARV_MINDEX_DELETE_FILE);
static_assert(static_cast<int>(MediaIndexOp::kAddDir) == TARV_MINDEX_ADD_DIR);
static_assert(static_cast<int>(MediaIndexOp::kRenameFile) == TARV_MINDEX_RENAME_FILE);
static_assert(static_cast<int>(MediaIndexOp::kDeleteDir) == TARV_MINDEX_DELETE_DIR);

constexpr tarv::ea::IndexHooks kEaHooks = {
    .mediaIndexAdd = TARVIndexIndexAdd,
    .fileIndexAdd = TARVIndexFindexAdd,
};

[[maybe_unused]] const bool kRegistered = [] {
    tarv::ea::SetIndexHooks(&kEaHooks);
    return true;
}();

}  // namespace

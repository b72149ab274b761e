// The task store as one listing sees it: read once, split into its sections, and kept for
// the next call of this process while the file stays the same.
#ifndef TARV_SCHED_BACKENDS_BACKEND_TARVSCHEDULE_STORE_H
#define TARV_SCHED_BACKENDS_BACKEND_TARVSCHEDULE_STORE_H

#include <string>
#include <string_view>
#include <vector>

namespace tarv::sched {

struct StoreText {
    std::string text;  // the working copy's bytes
    // The section names in file order, as the section enumeration gives them (a name that
    // stands twice is listed twice).
    std::vector<std::string> names;
    // For each name, the index into bodies of the first section of that name: the section
    // a read by name gives.
    std::vector<size_t> bodyOf;
    // The lines of each first section after its header, up to the next line starting "[",
    // as the section reader sees them (line ends included).
    std::vector<std::vector<std::string_view>> bodies;
};

// The working copy, read and split when it changed since the last call (another device,
// inode, size, modification or change time), else the copy kept from then. A copy read
// within the file system's time stamp granularity of its last change is compared byte for
// byte before it is reused, since a change in that window may leave every stamp as it was.
// NULL on failure, with the error record set as the section enumeration sets it.
const StoreText *StoreTextGet();

// Forgets the kept copy: every write of the working copy through the library calls it.
void StoreTextDrop();

}  // namespace tarv::sched

#endif

// The runner every share change (create, change, delete, the encryption actions) is built on.
#ifndef TARV_LIB_SHARE_STEPS_H
#define TARV_LIB_SHARE_STEPS_H

#include <functional>
#include <vector>

namespace tarv::share {

// One step of a share change: what it does and how to take that back. The undo sits beside
// its do, in the step's own file; a step with nothing to take back has none.
struct Step {
    const char *name;
    std::function<bool()> run;   // false when it failed, with the library's error record set
    std::function<void()> undo;  // empty: nothing to put back
    bool nested = false;         // runs a list of its own, which names its failed step
};

// Runs a change's steps in order. The invariant every share change keeps: when a step fails,
// the steps that finished are undone in reverse, so the share's record, folders, keys, mounts,
// smb.conf and hook state are left as they were before the change, and the first failure
// stays in the error record. A change passes a point of no return with Keep(): from there on
// a later failure leaves the finished steps in place (their data could not be put back without
// loss), and only the steps after the mark are undone.
class StepList {
public:
    void Add(const char *name, std::function<bool()> run, std::function<void()> undo = {});
    // A step that runs a list of its own: that list logs its failed step, this one does not
    // log it again.
    void AddList(const char *name, std::function<bool()> run, std::function<void()> undo = {});
    // Steps added after this call may fail without undoing the ones before it.
    void Keep();
    // True when every step ran. On a failure the log names the change and the failed step.
    bool Run(const char *change);
    // The step that failed in the last Run, or nullptr.
    const char *Failed() const { return failed_; }
    // For a failed step or an undo whose part could not be put back: the finished steps
    // before it are left as they are (a later undo would act on a state it does not expect).
    void StopUndo() { stopped_ = true; }

private:
    std::vector<Step> steps_;
    std::vector<size_t> keeps_;
    const char *failed_ = nullptr;
    bool stopped_ = false;
};

}  // namespace tarv::share

#endif

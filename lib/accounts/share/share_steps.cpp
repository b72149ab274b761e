/*
 * Adding a step or a Keep() mark only records it; Run() walks the list forward and, at the first
 * failure, back over the finished steps.
 */
#include "share/share_steps.h"

#include <algorithm>
#include <utility>

#include "common/error_keep.h"
#include "common/log.h"

namespace tarv::share {

void StepList::Add(const char *name, std::function<bool()> run, std::function<void()> undo)
{
    steps_.push_back(Step{name, std::move(run), std::move(undo)});
}

void StepList::AddList(const char *name, std::function<bool()> run, std::function<void()> undo)
{
    steps_.push_back(Step{name, std::move(run), std::move(undo), true});
}

void StepList::Keep() { keeps_.push_back(steps_.size()); }

bool StepList::Run(const char *change)
{
    failed_ = nullptr;
    stopped_ = false;
    for (size_t i = 0; i < steps_.size(); ++i) {
        if (steps_[i].run())
            continue;
        failed_ = steps_[i].name;
        if (!steps_[i].nested)
            TARV_LOG(LOG_ERR, "%s: step %s failed", change, failed_);
        // Undo back to the last point of no return at or before the failed step.
        size_t floor = 0;
        // With marks at 2 and 4, a failure at index 3 gives floor 2 and undoes only step 2.
        for (size_t k : keeps_)
            if (k <= i)
                floor = std::max(floor, k);
        tarv::ErrorKeep keep;
        // Starts below i: the failed step's own undo is not called, so its run must clean up after
        // itself. An undo that calls StopUndo() ends the walk.
        for (size_t j = i; j-- > floor && !stopped_;)
            if (steps_[j].undo)
                steps_[j].undo();
        return false;
    }
    return true;
}

}  // namespace tarv::share

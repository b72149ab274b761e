// The hook scripts a share change runs before and after itself.
#ifndef TARV_LIB_SHARE_STEP_HOOKS_H
#define TARV_LIB_SHARE_STEP_HOOKS_H

#include <cstddef>
#include <cstdlib>
#include <functional>

#include "common/error_keep.h"
#include "common/guard.h"
#include "tarv/plugin.h"

namespace tarv::share {

// A zeroed record of bytes bytes, or nullptr (0x0D00) when it cannot be made.
void *HookRecordAlloc(size_t bytes);
// The plug-in of the scripts' folder started and the "--pre" scripts run (run sets their
// variables and runs them): false when the plug-in cannot start. A failing script is only
// logged.
bool HookScriptsStart(TARVPLUGIN *plugin, const char *scripts, const std::function<int(int)> &run);
// The "--post" scripts run and the plug-in ended; failures are only logged.
void HookScriptsEnd(TARVPLUGIN *plugin, const std::function<int(int)> &run);

// A hook record's plug-in ended without its "--post" scripts, and the record freed.
template <class Record>
void HookRecordDrop(Record *record)
{
    TARVPluginExit(&record->plugin);
    std::free(record);
}

// Owns the zeroed heap record of a change's hook scripts (a record with its TARVPLUGIN
// `plugin` and its int32 `result`); Scripts sets their variables from it and runs them.
template <class Record, int (*Scripts)(int, Record *)>
class HookRecord {
public:
    // The record, or nullptr (0x0D00) when it cannot be made.
    Record *Make()
    {
        record_.reset(static_cast<Record *>(HookRecordAlloc(sizeof(Record))));
        return record_.get();
    }
    bool Start(const char *scripts) { return HookScriptsStart(&record_->plugin, scripts, Run()); }
    // The change's result to the "--post" scripts; the error record stays as it is.
    void Finish(int result)
    {
        if (!record_)
            return;
        tarv::ErrorKeep keep;
        record_->result = result;
        HookScriptsEnd(&record_->plugin, Run());
        std::free(record_.release());
    }

private:
    std::function<int(int)> Run()
    {
        return [this](int type) { return Scripts(type, record_.get()); };
    }

    tarv::Owner<Record, HookRecordDrop<Record>> record_;
};

}  // namespace tarv::share

#endif

// A table of calls that a module makes into a module above it. The lower module may not
// include the higher one, so the higher one registers its table at start-up (see the
// registering files named in lib/CMakeLists.txt), and the lower one calls through it.
#ifndef TARV_LIB_COMMON_HOOK_TABLE_H
#define TARV_LIB_COMMON_HOOK_TABLE_H

#include <syslog.h>

#include <cstring>
#include <source_location>

namespace tarv {

template <class Table>
class HookTable {
public:
    // kind names the registering side in the log line of a missing entry ("service" ...).
    constexpr explicit HookTable(const char *kind) : kind_(kind) {}

    void Set(const Table *table) { table_ = table; }  // null clears
    const Table *Get() const { return table_; }

    // The registered entry, or null after logging "No <kind> hook registered for <name>"
    // with the caller's file and line; the caller then fails as the call it stands for.
    template <class Fn>
    Fn Entry(Fn Table::*entry, const char *name,
             std::source_location at = std::source_location::current()) const
    {
        if (table_ != nullptr && table_->*entry != nullptr)
            return table_->*entry;
        const char *slash = std::strrchr(at.file_name(), '/');
        syslog(LOG_ERR, "%s:%d No %s hook registered for %s", slash != nullptr ? slash + 1 : at.file_name(),
               static_cast<int>(at.line()), kind_, name);
        return nullptr;
    }

private:
    const char *kind_;
    const Table *table_ = nullptr;
};

}  // namespace tarv

#endif

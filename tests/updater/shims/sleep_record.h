// The updater's sleep(3) pauses in a test run of the program: sleep_record.c, preloaded,
// lets each pass at once and records its seconds and what the progress file showed
// meanwhile, so a test asserts the pauses and their lengths without waiting them out.
#ifndef TARV_TESTS_UPDATER_SLEEP_RECORD_H
#define TARV_TESTS_UPDATER_SLEEP_RECORD_H

#include <ostream>
#include <string>
#include <vector>

#include "tarv_test.h"
#include "updater/updater.h"

namespace sleeprecord {

// One pause: its seconds and the progress record ("P:60:") the program showed during it.
struct Pause {
    unsigned seconds;
    std::string record;
    bool operator==(const Pause &o) const { return seconds == o.seconds && record == o.record; }
};

// The updater's two: five seconds before each remount of the boot partition for a
// verification (the record at P 60), and five after a BIOS flash (at P 90).
inline const Pause kRemountPause{5, "P:60:"};
inline const Pause kBiosPause{5, "P:90:"};

inline std::ostream &operator<<(std::ostream &os, const Pause &p) { return os << p.seconds << "s at " << p.record; }

// Adds the recorder to a run's preloaded libraries (after those it preloads already).
inline void Preload(tarvtest::RunOptions &opts)
{
    // Through the copy under /tmp: the loader splits the variable at the blanks a build
    // tree's path may hold.
    const std::string entry = tarvtest::PreloadEntry(std::string(TARV_SHIM_DIR) + "/libshim_sleep_record.so");
    const std::string lib = entry.substr(entry.find('=') + 1);
    bool added = false;
    for (std::string &e : opts.env)
        if (e.rfind("LD_PRELOAD=", 0) == 0) {
            e += ":" + lib;
            added = true;
        }
    if (!added)
        opts.env.push_back("LD_PRELOAD=" + lib);
    opts.env.push_back(std::string("SLEEP_RECORD_SHOWS=") + UPDT_PROGRESS_FILE);
#ifdef TARV_SANITIZED
    // The sanitizer's run-time must come first, unless told that a preloaded shim may.
    bool told = false;
    for (const std::string &e : opts.env)
        told = told || e.rfind("ASAN_OPTIONS=", 0) == 0;
    if (!told)
        opts.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
#endif
    tarvtest::RemoveAll("/run/sleeps");
}

// The pauses recorded since Preload, in order.
inline std::vector<Pause> Pauses()
{
    std::vector<Pause> pauses;
    if (!tarvtest::Exists("/run/sleeps"))
        return pauses;
    const std::string text = tarvtest::ReadFile("/run/sleeps");
    for (size_t at = 0; at < text.size();) {
        const size_t nl = text.find('\n', at);
        const std::string line = text.substr(at, nl - at);
        at = nl == std::string::npos ? text.size() : nl + 1;
        const size_t tab = line.find('\t');
        std::string shown = tab == std::string::npos ? "" : line.substr(tab + 1);
        // The stage and value: "P:60:" of "P:60:      ".
        const size_t second = shown.find(':', shown.find(':') + 1);
        if (second != std::string::npos)
            shown.erase(second + 1);
        pauses.push_back({static_cast<unsigned>(std::stoul(line.substr(0, tab))), shown});
    }
    return pauses;
}

}  // namespace sleeprecord

#endif

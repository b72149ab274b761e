// Real LVM metadata on loop devices named as the appliance names its arrays ("/dev/md2").
//
// The LVM tools scan every block device under "/dev". The sandbox's "/dev" holds a node
// for each of the machine's loop devices, those of tests running beside this one
// included, so the fixture first attaches its own loop devices and then removes every
// block node but its aliases: the tools see exactly the arrays of the test. This kernel
// has no device-mapper, so logical volumes cannot be created by lvcreate; they are
// written into the group's metadata (vgcfgbackup, a logical_volumes section,
// vgcfgrestore), which the reporting tools read as on the appliance.
#ifndef TARV_TESTS_LVM_FIXTURE_H
#define TARV_TESTS_LVM_FIXTURE_H

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tarv_test.h"

namespace lvmtest {

// A segment of a logical volume: extents [pvStart, pvStart + extents) of the group's
// physical volume pvIndex (in the order given to CreateVG).
struct LvSpec {
    std::string name;
    std::string uuid;  // 6-4-4-4-4-4-6 letters and digits
    int pvIndex = 0;
    int pvStart = 0;
    int extents = 1;
};

inline void MustRun(const std::vector<std::string> &argv)
{
    tarvtest::RunResult r = tarvtest::Run(argv);
    if (r.status != 0) {
        std::string cmd;
        for (const auto &a : argv)
            cmd += a + " ";
        throw std::runtime_error(cmd + "failed: " + r.err + r.out);
    }
}

class LvmArrays {
public:
    // Each alias ("/dev/md2" ...) becomes a loop device of sizeBytes.
    explicit LvmArrays(const std::vector<std::string> &aliases, uint64_t sizeBytes = 32ull << 20)
    {
        setenv("LVM_SUPPRESS_FD_WARNINGS", "1", 1);
        for (const auto &a : aliases)
            loops_.push_back(std::make_unique<tarvtest::LoopDevice>(sizeBytes, a));
        PruneDev(aliases);
    }

    static void CreatePVs(const std::vector<std::string> &pvs)
    {
        std::vector<std::string> argv = {"/sbin/pvcreate", "-q", "-y"};
        argv.insert(argv.end(), pvs.begin(), pvs.end());
        MustRun(argv);
    }

    // A group of 4 MiB extents over the given arrays (made PVs on the way).
    static void CreateVG(const std::string &name, const std::vector<std::string> &pvs)
    {
        CreatePVs(pvs);
        std::vector<std::string> argv = {"/sbin/vgcreate", "-q", "-s", "4m", name};
        argv.insert(argv.end(), pvs.begin(), pvs.end());
        MustRun(argv);
    }

    // Writes the logical volumes into the group's metadata.
    static void AddLVs(const std::string &vg, const std::vector<LvSpec> &lvs)
    {
        const std::string file = "/tmp/" + vg + ".lvmcfg";
        MustRun({"/sbin/vgcfgbackup", "-q", "-f", file, vg});
        std::string cfg = tarvtest::ReadFile(file);
        std::string section = "\n\tlogical_volumes {\n";
        for (const auto &lv : lvs) {
            section += "\n\t\t" + lv.name + " {\n\t\t\tid = \"" + lv.uuid +
                       "\"\n\t\t\tstatus = [\"READ\", \"WRITE\", \"VISIBLE\"]\n\t\t\tflags = []\n"
                       "\t\t\tsegment_count = 1\n\n\t\t\tsegment1 {\n\t\t\t\tstart_extent = 0\n"
                       "\t\t\t\textent_count = " +
                       std::to_string(lv.extents) +
                       "\n\t\t\t\ttype = \"striped\"\n\t\t\t\tstripe_count = 1\n\t\t\t\tstripes = [\n"
                       "\t\t\t\t\t\"pv" +
                       std::to_string(lv.pvIndex) + "\", " + std::to_string(lv.pvStart) +
                       "\n\t\t\t\t]\n\t\t\t}\n\t\t}\n";
        }
        section += "\t}\n";
        // The group's section is the last closing brace of the file.
        const size_t end = cfg.rfind('}');
        if (end == std::string::npos)
            throw std::runtime_error("no group section in " + file);
        cfg.insert(end, section);
        tarvtest::WriteFile(file, cfg);
        // It warns that it cannot check for active volumes (no device-mapper), and succeeds.
        MustRun({"/sbin/vgcfgrestore", "-q", "-f", file, vg});
    }

    // What a tool prints, for expected values ("vgs -o vg_uuid vg1").
    static std::string Report(const std::vector<std::string> &argv)
    {
        tarvtest::RunResult r = tarvtest::Run(argv);
        if (r.status != 0)
            throw std::runtime_error(argv.at(0) + " failed: " + r.err);
        std::string out = r.out;
        const size_t b = out.find_first_not_of(" \t\n");
        const size_t e = out.find_last_not_of(" \t\n");
        return b == std::string::npos ? std::string() : out.substr(b, e - b + 1);
    }

private:
    static void PruneDev(const std::vector<std::string> &keep)
    {
        DIR *d = opendir("/dev");
        if (d == nullptr)
            throw std::runtime_error("opendir /dev");
        std::vector<std::string> gone;
        while (dirent *e = readdir(d)) {
            const std::string path = std::string("/dev/") + e->d_name;
            struct stat st;
            if (lstat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode))
                continue;
            bool own = false;
            for (const auto &k : keep)
                own = own || k == path;
            if (!own)
                gone.push_back(path);
        }
        closedir(d);
        for (const auto &p : gone)
            std::remove(p.c_str());
    }

    std::vector<std::unique_ptr<tarvtest::LoopDevice>> loops_;
};

}  // namespace lvmtest

#endif

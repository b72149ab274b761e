// A model's port masks in the factory defaults, block devices in a fixture "/sys/block",
// and expansion-port hosts in a fixture "/sys/class/scsi_host".
#ifndef TARV_TESTS_DISK_FIXTURE_H
#define TARV_TESTS_DISK_FIXTURE_H

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "../ebox/ebox_fixture.h"
#include "tarv/disk.h"
#include "tarv/list.h"
#include "tarv_test.h"

namespace disktest {

// Internal bays a to f, eSATA ports f and g (f is in both masks), the cache bay h and USB
// ports i to m. Every other letter is in no mask.
inline const char kDefaults[] =
    "unique=\"tarvonix_test\"\n"
    "usbportcfg=\"0x1f00\"\n"
    "esataportcfg=\"0x60\"\n"
    "internalportcfg=\"0x3f\"\n"
    "cacheportcfg=\"0x80\"\n";

inline void WriteDefaults(const std::string &text = kDefaults)
{
    tarvtest::WriteFile("/etc.defaults/tarvinfo.conf", text);
}

inline void MountTmpfs(const std::string &dir)
{
    if (mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=755") != 0)
        throw std::runtime_error("mount tmpfs on " + dir + ": " + strerror(errno));
}

// The kernel's block devices: one directory each in a fresh "/sys/block".
inline void SysBlock(const std::vector<std::string> &names)
{
    MountTmpfs("/sys/block");
    for (const std::string &n : names)
        tarvtest::MakeDirs("/sys/block/" + n);
}

// One expansion host (head of its unit) listing the given device paths.
inline void EunitHost(int no, const std::string &devices)
{
    eboxtest::HostInfo h;
    h.devices = devices;
    eboxtest::AddHost(no, h);
}

inline std::vector<std::string> Items(TLIBSZLIST *list) { return eboxtest::Items(list); }

}  // namespace disktest

#endif

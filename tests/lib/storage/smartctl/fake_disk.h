// A disk that answers the disk command ioctls through the platform layer: it serves
// fixture sectors and records every command frame it is sent.
#ifndef TARV_TESTS_SMARTCTL_FAKE_DISK_H
#define TARV_TESTS_SMARTCTL_FAKE_DISK_H

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/mount.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "smartctl/smartctl_internal.h"
#include "tarv/platform.h"
#include "tarv/smartctl.h"
#include "tarv_test.h"

namespace faketest {

using Sector = std::array<unsigned char, SMART_SECTOR_SIZE>;

// Makes the bytes of a sector sum to 0 modulo 256, as an intact sector does.
inline void Seal(Sector &s)
{
    s[511] = 0;
    unsigned sum = 0;
    for (unsigned char b : s)
        sum += b;
    s[511] = static_cast<unsigned char>(-sum);
}

struct Attr {
    unsigned char id;
    uint16_t flags;
    unsigned char current, worst;
    uint64_t raw;  // low 48 bits used
    unsigned char reserved = 0;
};

// A values sector laid out as a disk returns it.
inline Sector ValuesSector(const std::vector<Attr> &attrs)
{
    Sector s{};
    s[0] = 0x10;  // revision 16
    for (size_t i = 0; i < attrs.size() && i < SMART_ATTRIBUTE_COUNT; ++i) {
        unsigned char *e = s.data() + 2 + 12 * i;
        e[0] = attrs[i].id;
        e[1] = attrs[i].flags & 0xFF;
        e[2] = attrs[i].flags >> 8;
        e[3] = attrs[i].current;
        e[4] = attrs[i].worst;
        for (int b = 0; b < 6; ++b)
            e[5 + b] = static_cast<unsigned char>(attrs[i].raw >> (8 * b));
        e[11] = attrs[i].reserved;
    }
    s[362] = 0x82;  // off-line collection done
    s[364] = 0x5C;  // 604 s to complete the off-line collection
    s[365] = 0x02;
    s[367] = 0x7B;
    s[368] = 0x03;  // saves data across power cycles, supports auto-save
    s[372] = 2;     // short self-test minutes
    s[373] = 0xB4;  // extended self-test minutes
    Seal(s);
    return s;
}

// The attribute table of a typical 3 TB disk running at 38 degrees, with attribute 194
// in the given table slot.
inline std::vector<Attr> TypicalAttrs(uint64_t raw194 = 0x002D00120026ULL)
{
    return {
        {1, 0x000F, 117, 99, 0x0000078C2A10ULL},    // raw read error rate
        {3, 0x0003, 93, 92, 0},                      // spin-up time
        {4, 0x0032, 100, 100, 31},                   // start/stop count
        {5, 0x0033, 100, 100, 0},                    // reallocated sectors
        {9, 0x0032, 71, 71, 0x00000000674BULL},      // power-on hours
        {12, 0x0032, 100, 100, 31},                  // power cycles
        {190, 0x0022, 62, 55, 0x00002B14001AULL},    // airflow temperature: 26
        {194, 0x0022, 38, 45, raw194},               // temperature, min 18, max 45
        {197, 0x0012, 100, 100, 0},
        {199, 0x003E, 200, 200, 0},
    };
}

inline Sector ThresholdsSector()
{
    Sector s{};
    s[0] = 0x10;
    const unsigned char ids[][2] = {{1, 6}, {3, 0}, {4, 20}, {5, 36}, {9, 0}, {12, 20}, {190, 45}, {194, 0}};
    for (size_t i = 0; i < sizeof(ids) / sizeof(ids[0]); ++i) {
        s[2 + 12 * i] = ids[i][0];
        s[3 + 12 * i] = ids[i][1];
    }
    Seal(s);
    return s;
}

// Puts text into an identify field the way ATA stores it: the two characters of each
// word exchanged.
inline void IdentifyField(Sector &s, size_t offset, const std::string &text, size_t length)
{
    std::string padded = text;
    padded.resize(length, ' ');
    for (size_t i = 0; i + 1 < length; i += 2) {
        s[offset + i] = static_cast<unsigned char>(padded[i + 1]);
        s[offset + i + 1] = static_cast<unsigned char>(padded[i]);
    }
}

inline Sector IdentifySector(const std::string &serial, const std::string &firmware, bool withChecksum = true)
{
    Sector s{};
    s[0] = 0x5A;  // fixed disk
    s[1] = 0x0C;
    IdentifyField(s, 20, serial, 20);
    IdentifyField(s, 46, firmware, 8);
    IdentifyField(s, 54, "WDC WD30EFRX-68EUZN0", 40);
    if (withChecksum) {
        s[510] = 0xA5;
        Seal(s);
    }
    return s;
}

// One command frame as the disk received it.
struct Frame {
    unsigned long request;
    std::vector<unsigned char> bytes;  // registers, CDB or vendor command bytes
    sg_io_hdr_t hdr{};                 // SG_IO only
};

struct Disk {
    Sector values{}, thresholds{}, identify{};
    bool smartOn = true;
    bool identifyOk = true;
    bool packetDevice = false;
    bool failAll = false;          // every command fails with EIO
    int probeErrno = 0;            // probe (no argument) answer
    unsigned char powerMode = 0xFF;  // active or idle
};

inline std::map<std::string, Disk> &Disks()
{
    static std::map<std::string, Disk> disks;
    return disks;
}

inline std::vector<Frame> &Frames()
{
    static std::vector<Frame> frames;
    return frames;
}

inline std::string PathOf(int fd)
{
    char buf[4096];
    ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof(buf) - 1);
    return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
}

// The disk's answer to one ATA command; false when it refuses it.
inline bool Execute(Disk &d, unsigned char command, unsigned char features, unsigned char *out, unsigned char *count)
{
    if (d.failAll)
        return false;
    switch (command) {
    case 0xB0:
        if (features == 0xD8) {
            d.smartOn = true;
            return true;
        }
        if (!d.smartOn)
            return false;
        if (features == 0xD0)
            memcpy(out, d.values.data(), SMART_SECTOR_SIZE);
        else if (features == 0xD1)
            memcpy(out, d.thresholds.data(), SMART_SECTOR_SIZE);
        else if (features == 0xD5)
            memset(out, 0, SMART_SECTOR_SIZE);  // empty self-test log
        else
            return false;
        return true;
    case 0xEC:
        if (!d.identifyOk || d.packetDevice)
            return false;
        memcpy(out, d.identify.data(), SMART_SECTOR_SIZE);
        return true;
    case 0xA1:
        if (!d.identifyOk || !d.packetDevice)
            return false;
        memcpy(out, d.identify.data(), SMART_SECTOR_SIZE);
        return true;
    case 0xE5:
        *count = d.powerMode;
        return true;
    case 0xE0:
    case 0xE3:
        return true;
    default:
        return false;
    }
}

inline int FakeDiskIoctl(int fd, unsigned long request, void *arg)
{
    auto it = Disks().find(PathOf(fd));
    if (it == Disks().end()) {
        errno = ENOTTY;
        return -1;
    }
    Disk &d = it->second;
    Frame frame{request, {}, {}};
    bool ok = false;
    if (arg == nullptr) {
        Frames().push_back(frame);
        if (d.probeErrno != 0) {
            errno = d.probeErrno;
            return -1;
        }
        return 0;
    }
    if (request == tarv::kHdioGetIdentity) {
        Frames().push_back(frame);
        if (!d.identifyOk) {
            errno = EIO;
            return -1;
        }
        // The kernel's copy of the identity words: bit 15 of word 0 marks a packet device.
        Sector id = d.identify;
        id[1] = d.packetDevice ? 0x85 : 0x0C;
        memcpy(arg, id.data(), SMART_SECTOR_SIZE);
        return 0;
    }
    if (request == tarv::kHdioDriveCmd) {
        auto *buf = static_cast<unsigned char *>(arg);
        frame.bytes.assign(buf, buf + 4);
        Frames().push_back(frame);
        unsigned char count = buf[3];
        ok = Execute(d, buf[0], buf[2], buf + 4, &count);
        buf[2] = count;
    } else if (request == tarv::kSgIo) {
        auto *hdr = static_cast<sg_io_hdr_t *>(arg);
        frame.hdr = *hdr;
        frame.bytes.assign(hdr->cmdp, hdr->cmdp + hdr->cmd_len);
        Frames().push_back(frame);
        unsigned char count = hdr->cmdp[6];
        unsigned char sector[SMART_SECTOR_SIZE];
        ok = Execute(d, hdr->cmdp[14], hdr->cmdp[4], sector, &count);
        if (ok && hdr->dxfer_direction == SG_DXFER_FROM_DEV)
            memcpy(hdr->dxferp, sector, SMART_SECTOR_SIZE);
        if (ok && (hdr->cmdp[2] & 0x20)) {
            // Descriptor-format sense with the ATA status return descriptor.
            unsigned char *sense = hdr->sbp;
            memset(sense, 0, hdr->mx_sb_len);
            sense[0] = 0x72;
            sense[1] = 0x01;
            sense[7] = 14;
            sense[8] = 0x09;
            sense[9] = 0x0C;
            sense[13] = count;
            hdr->sb_len_wr = 22;
        }
    } else if (request == tarv::kScsiIoctlSendCommand) {
        auto *req = static_cast<unsigned char *>(arg);
        frame.bytes.assign(req, req + 8 + 10);
        Frames().push_back(frame);
        unsigned char *bytes = req + 8;
        unsigned char command = bytes[6], count = bytes[9];
        ok = Execute(d, command, bytes[8], bytes + 6, &count);
        if (command == 0xE5)
            bytes[9] = count;
    } else {
        Frames().push_back(frame);
    }
    if (!ok) {
        errno = EIO;
        return -1;
    }
    return 0;
}

// Installs the fake as the platform's disk ioctl and a disk node for it.
inline Disk &AddDisk(const std::string &path)
{
    tarvtest::WriteFile(path, "");
    TARV_PLATFORM platform{};
    platform.diskIoctl = FakeDiskIoctl;
    TARVPlatformSet(&platform);
    return Disks()[path];
}

inline std::vector<std::vector<unsigned char>> FrameBytes()
{
    std::vector<std::vector<unsigned char>> all;
    for (const Frame &f : Frames())
        all.push_back(f.bytes);
    return all;
}

// Puts a fresh tmpfs over a directory of the read-only sysfs for a fixture tree.
inline void MountFixtureTree(const std::string &dir)
{
    if (mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=755") != 0)
        throw std::runtime_error("mount tmpfs on " + dir + ": " + strerror(errno));
}

// "/sys/block/<name>/device/state" and, when driver is given, the host's proc_name
// reached through "device/../../scsi_host/host*/proc_name".
inline void SysBlockDisk(const std::string &name, const std::string &state, const std::string &driver = {})
{
    const std::string host = "/sys/block/.devices/" + name + "/host3";
    const std::string dev = host + "/target3:0:0/3:0:0:0";
    tarvtest::MakeDirs(dev);
    tarvtest::WriteFile(dev + "/state", state);
    if (!driver.empty())
        tarvtest::WriteFile(host + "/scsi_host/host3/proc_name", driver);
    tarvtest::MakeDirs("/sys/block/" + name);
    std::string target = "../.devices/" + name + "/host3/target3:0:0/3:0:0:0";
    if (symlink(target.c_str(), ("/sys/block/" + name + "/device").c_str()) != 0)
        throw std::runtime_error("symlink for " + name + ": " + strerror(errno));
}

}  // namespace faketest

#endif

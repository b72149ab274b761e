// Expansion-port hosts as the platform kernel shows them, in a fixture tree over
// "/sys/class/scsi_host", and a board control device that answers the support request.
#ifndef TARV_TESTS_EBOX_FIXTURE_H
#define TARV_TESTS_EBOX_FIXTURE_H

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tarv/ebox.h"
#include "tarv/platform.h"
#include "tarv_test.h"

namespace eboxtest {

struct Board {
    int reply = 1;       // answer to the support request
    bool fail = false;   // the request fails
    int asked = 0;
};

inline Board &TheBoard()
{
    static Board board;
    return board;
}

inline int FakeBoardOpen(const char *, int) { return open("/dev/null", O_RDWR | O_CLOEXEC); }

inline int FakeBoardIoctl(int, unsigned long request, void *arg)
{
    if (request != EBOX_IOCTL_SUPPORT) {
        errno = ENOTTY;
        return -1;
    }
    ++TheBoard().asked;
    if (TheBoard().fail) {
        errno = EIO;
        return -1;
    }
    *static_cast<int *>(arg) = TheBoard().reply;
    return 0;
}

inline void InstallBoard(int reply)
{
    TheBoard() = Board{};
    TheBoard().reply = reply;
    TARV_PLATFORM board{};
    board.boardOpen = FakeBoardOpen;
    board.boardIoctl = FakeBoardIoctl;
    TARVPlatformSet(&board);
}

// This machine may have no SCSI hosts at all, so the fixture replaces "/sys/class".
inline void MountScsiHostTree()
{
    if (mount("tmpfs", "/sys/class", "tmpfs", MS_NOSUID | MS_NODEV, "mode=755") != 0)
        throw std::runtime_error(std::string("mount tmpfs on /sys/class: ") + strerror(errno));
    tarvtest::MakeDirs("/sys/class/scsi_host");
}

// The information file of one port-multiplier host.
struct HostInfo {
    std::string deviceid = "0x3726";
    std::string emid = "0";
    std::string unique = "EX1230";
    std::string devices;  // tarv_device_list
    std::string sataHost = "5";
    std::string portNo = "1";
    std::string errorHandle = "no";
    std::string deepSleep;  // empty: key absent
    std::string vendorid = "0x1095";
};

inline std::string HostDir(int no) { return "/sys/class/scsi_host/host" + std::to_string(no) + "/"; }

inline void AddHost(int no, const HostInfo &h)
{
    std::string text = "vendorid=" + h.vendorid + "\ndeviceid=" + h.deviceid + "\nEMID=" + h.emid +
                       "\nUnique=" + h.unique + "\nerror_handle=" + h.errorHandle + "\nport_no=" + h.portNo +
                       "\nsata_host=" + h.sataHost + "\ntarv_device_list=" + h.devices + "\n";
    if (!h.deepSleep.empty())
        text += "deepsleep_support=" + h.deepSleep + "\n";
    tarvtest::MakeDirs(HostDir(no));
    tarvtest::WriteFile(HostDir(no) + EBOX_INFO_FILE, text);
    tarvtest::WriteFile(HostDir(no) + EBOX_GPIO_FILE, "");
}

// An ordinary SATA host, without the expansion-port files.
inline void AddPlainHost(int no)
{
    tarvtest::MakeDirs(HostDir(no));
    tarvtest::WriteFile(HostDir(no) + "proc_name", "ahci\n");
}

inline std::vector<int> ChainHosts(const EBOX_HANDLE &unit)
{
    std::vector<int> hosts;
    for (EBOX_HANDLE *h = unit.pChain; h != nullptr; h = h->pChain)
        hosts.push_back(h->hostNo);
    return hosts;
}

inline std::vector<std::string> Items(TLIBSZLIST *list)
{
    std::vector<std::string> items;
    for (int i = 0; list != nullptr && i < list->nItem; ++i)
        items.push_back(TLIBCSzListGet(list, i));
    return items;
}

// The slots as 30 plain addresses, for comparison with the expected table.
inline std::vector<const void *> Slots(const EBOX_OPS &ops)
{
    static_assert(sizeof(EBOX_OPS) == EBOX_OPS_COUNT * sizeof(void (*)()), "EBOX_OPS is 30 pointers");
    void (*raw[EBOX_OPS_COUNT])();
    memcpy(raw, &ops, sizeof(raw));
    std::vector<const void *> out;
    for (auto *p : raw)
        out.push_back(reinterpret_cast<const void *>(p));
    return out;
}

// A host handle built by hand, with operations the test chooses.
inline EBOX_HANDLE *NewHandle(int hostNo, const std::string &infoPath = {})
{
    auto *h = static_cast<EBOX_HANDLE *>(calloc(1, sizeof(EBOX_HANDLE)));
    h->hostNo = hostNo;
    h->semId = -1;
    snprintf(h->szInfoPath, sizeof(h->szInfoPath), "%s", infoPath.c_str());
    return h;
}

}  // namespace eboxtest

#endif

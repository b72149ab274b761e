// The command-code table and the kernel request numbers shared by the command interfaces.
#ifndef TARV_LIB_SMARTCTL_INTERNAL_H
#define TARV_LIB_SMARTCTL_INTERNAL_H

#include "tarv/smartctl.h"

namespace tarv {

inline constexpr unsigned long kHdioDriveCmd = 0x031F;
inline constexpr unsigned long kHdioGetIdentity = 0x030D;
inline constexpr unsigned long kSgIo = 0x2285;
inline constexpr unsigned long kScsiIoctlSendCommand = 1;

inline constexpr unsigned char kAtaSmart = 0xB0;
inline constexpr unsigned char kAtaIdentify = 0xEC;
inline constexpr unsigned char kAtaIdentifyPacket = 0xA1;

// ATA registers of one command code; dataIn: the command returns one 512-byte sector.
struct SmartCommandRow {
    unsigned char command;
    unsigned char features;
    unsigned char lbaLow;
    unsigned char count;
    bool dataIn;
};

// The row of codes 0 to 8, NULL for every other code.
const SmartCommandRow *SmartCommandRowGet(SMART_COMMAND cmd);

// Turns on the informational-exceptions page of a SAS disk through the given interface.
int SmartScsiEnable(int fd, SMART_COMMAND_INTERFACE iface);

}  // namespace tarv

#endif

/*
 * Looks up the command byte, the register values and the data direction that the ATA interface
 * needs for a SMART command.
 */
#include "smartctl_internal.h"

namespace tarv {

const SmartCommandRow *SmartCommandRowGet(SMART_COMMAND cmd)
{
    // The command code is the index, so the rows must stay in the order of SMART_COMMAND. Static
    // storage keeps the returned pointer valid after the call.
    static constexpr SmartCommandRow kRows[] = {
        {kAtaSmart, 0xD8, 1, 0, false},          // SMART_CMD_ENABLE
        {kAtaSmart, 0xD0, 0, 1, true},           // SMART_CMD_READ_VALUES
        {kAtaSmart, 0xD1, 1, 1, true},           // SMART_CMD_READ_THRESHOLDS
        {kAtaSmart, 0xD5, 6, 1, true},           // SMART_CMD_READ_LOG (self-test log)
        {0xE5, 0, 0, 0, false},                  // SMART_CMD_CHECK_POWER_MODE
        {0xE3, 0, 0, 0, false},                  // SMART_CMD_SET_IDLE (count from the caller)
        {0xE0, 0, 0, 0, false},                  // SMART_CMD_STANDBY
        {kAtaIdentify, 0, 0, 1, true},           // SMART_CMD_IDENTIFY
        {kAtaIdentifyPacket, 0, 0, 1, true},     // SMART_CMD_IDENTIFY_PACKET
    };
    int code = static_cast<int>(cmd);
    // Codes outside the table give null, which TARVSmartctlATACommandInterface turns into -1.
    if (code < 0 || code >= static_cast<int>(sizeof(kRows) / sizeof(kRows[0])))
        return nullptr;
    return &kRows[code];
}

}  // namespace tarv

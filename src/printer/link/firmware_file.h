#pragma once
// A classic printer's firmware (ROM) file in memory: a text part up to the line holding
// "DATASTART", then the binary part, little-endian, without padding:
//   432 motor parameters | [0x12345678, out << 8 | in] | 8-byte out-port records |
//   8-byte in-port records | 288 heater parameters | 1508 printer information | 32 x 64 programs
// Without the count marker the port tables take 192 bytes: 14 out and 10 in ports for a file
// version above 6.051, else 12 and 12. The blocks are opaque to the host and go to the
// printer byte for byte.

#include <cstdint>
#include <string>

#include "toolpath/prog_cmd.h"

inline constexpr int kFirmwareMotorBytes = 432;
inline constexpr int kFirmwareHeaterBytes = 288;
inline constexpr int kFirmwareInfoBytes = 1508;
inline constexpr int kFirmwarePortRecordBytes = 8;
inline constexpr int kFirmwareMaxPorts = 100;
inline constexpr int kFirmwareMaxPrintSets = 10;
inline constexpr int kFirmwarePrograms = 32;
inline constexpr int kFirmwareProgramSlots = 64;
inline constexpr uint32_t kFirmwarePortMarker = 0x12345678;

class FMCFile {
public:
    FMCFile();

    // True when the whole file was read and accepted; a file whose counts exceed its tables
    // (more than 100 ports or 10 print sets) is refused.
    bool ReadData(const std::string& path);
    bool WriteText(const std::string& systemVarFile, const std::string& programFile,
                   const std::string& outputFile);
    bool WriteData(const std::string& outputFile);

    float SoftwareVersion() const;
    int32_t SystemType() const;
    int32_t PrintSetCount() const;
    // Records of program p up to its first empty slot, at most 64.
    int ProgramLength(int p) const;

    std::string m_ReleaseFileName;
    uint8_t m_MotorParam[kFirmwareMotorBytes];
    uint8_t m_OutPort[kFirmwareMaxPorts][kFirmwarePortRecordBytes];
    uint8_t m_InPort[kFirmwareMaxPorts][kFirmwarePortRecordBytes];
    int32_t m_OutPortNum = 0;
    int32_t m_InPortNum = 0;
    uint8_t m_HeaterParam[kFirmwareHeaterBytes];
    uint8_t PrintInfo[kFirmwareInfoBytes];
    ProgCmd m_Program[kFirmwarePrograms][kFirmwareProgramSlots];
};

// "<name>_R_<yy><month from 0><day>" + the last four characters of the output name.
std::string FirmwareReleaseName(const std::string& outputFile, int year, int month0, int day);

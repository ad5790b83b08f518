/*
 * Writes a firmware file into a printer, parameters first and programs second. UpdateROM reads the
 * file and compares it with the printer before anything is erased, then WriteRomParams and
 * WriteRomPrograms each erase their area and fill it. A parameter block is collected in the
 * printer's update buffer by WriteUpdateBuf and then stored by SaveUpdateBuf; programs go out as
 * record packets whose stored count is read back. Progress reaches the caller through a
 * thread-local pointer that is set only while UpdateROM runs.
 */
#include "printer/link/firmware_update.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/le_codec.h"
#include "printer/link/link_commands.h"
#include "printer/link/link_transport.h"
#include "toolpath/printer_info.h"

namespace {

bool Fail(const char* message) {
    std::printf("%s\n", message);
    return false;
}

// The reply starts as zeros, so success needs an 'S' that was really received.
bool Erase(uint8_t what) {
    const uint8_t request[2] = {'w', what};
    uint8_t reply[32] = {};
    int length = 32;
    return SendCmdGetResponse(request, reply, 2, length) == 1 && reply[0] == 'S';
}

// The steps of the update running on this thread, for its progress.
struct StepCount {
    const RomUpdateProgress* progress = nullptr;
    int done = 0;
    int total = 1;
    int reported = -1;

    void Step() {
        if (progress == nullptr || !*progress) return;
        ++done;
        // With 40 steps the third gives 300 / 40 = 7 percent. A percentage is reported once, even
        // when several steps share it.
        const int percent = std::min(100, done * 100 / std::max(total, 1));
        if (percent == reported) return;
        reported = percent;
        (*progress)(percent);
    }
};
// Null outside UpdateROM, so the write functions can also be called on their own, without
// progress.
thread_local StepCount* t_steps = nullptr;

void Step() {
    if (t_steps != nullptr) t_steps->Step();
}

// The step counts only after the save succeeded. The block number tells the printer what the
// buffer holds: 1 motor, 2 out ports, 3 in ports, 4 heater, 5 information, 6 one print set.
bool WriteAndSave(const uint8_t* data, int n, int block, const char* writeFailure, const char* saveFailure) {
    if (!WriteUpdateBuf(data, n)) return Fail(writeFailure);
    if (!SaveUpdateBuf(block)) return Fail(saveFailure);
    Step();
    return true;
}

}  // namespace

// The limits are inclusive on the left side: 301 gives 12, 302 and 330 give 14, 331 gives 22.
int ExpectedOutPorts(int32_t firmware) {
    if (firmware < 302) return 12;
    if (firmware <= 330) return 14;
    return 22;
}

bool WriteUpdateBuf(const uint8_t* data, int n) {
    if (n >= 1024) return false;
    if (n <= 0) return true;
    // 148 bytes go as pieces of 60, 60 and 28. Only the first carries the flag 1, and the third
    // byte holds the piece's length.
    for (int offset = 0, piece = 0; offset < n; offset += 60, ++piece) {
        const int length = std::min(60, n - offset);
        uint8_t request[63] = {'u', static_cast<uint8_t>(piece == 0 ? 1 : 0), static_cast<uint8_t>(length)};
        std::memcpy(request + 3, data + offset, static_cast<size_t>(length));
        uint8_t reply[4] = {};
        int got = 4;
        if (SendCmdGetResponse(request, reply, length + 3, got) != 1) {
            std::printf("WriteUpdateBuf Can't get Response, nCount:%d\n", piece);
            return false;
        }
        // The printer answers each piece with the number of bytes it took; any other number than
        // the piece's length ends the transfer.
        const int32_t count = zq::le::GetI32(reply);
        if (count != length) {
            std::printf("WriteUpdateBuf()  write len error, write: %d:%d  Count:%d\n", count, length, piece);
            return false;
        }
    }
    return true;
}

bool SaveUpdateBuf(int block) {
    const uint8_t request[2] = {'U', static_cast<uint8_t>(block)};
    uint8_t reply[4] = {};
    int length = 4;
    return SendCmdGetResponse(request, reply, 2, length) == 1 && zq::le::GetI32(reply) > 0;
}

bool WriteIOPortBufs(const FMCFile& file) {
    return WriteAndSave(file.m_OutPort[0], file.m_OutPortNum * kFirmwarePortRecordBytes, 2,
                        "Can't Write OutPort Buf", "Can't Save OutPort Buf") &&
           WriteAndSave(file.m_InPort[0], file.m_InPortNum * kFirmwarePortRecordBytes, 3,
                        "Can't Write InPort Buf", "Can't Save InPort Buf");
}

bool WriteRomParams(const FMCFile& file) {
    const double version = file.SoftwareVersion();
    const int32_t firmware = LinkFirmwareNumber();
    // Both version checks stand before the erase, so a file of the wrong generation leaves the
    // stored parameters as they were.
    if (version < 6.05 && firmware >= 302) return Fail("ROM file ver should be 6.06 or higher");
    if (version > 6.05 && firmware <= 301) return Fail("ROM ver should be 6.04 or less");
    if (!Erase(0x02)) return Fail("Can't Erase Rom Params");
    if (!WriteAndSave(file.PrintInfo, 148, 5, "Can't Write PrintInfo Buf", "Can't Save PrintInfo Buf"))
        return false;
    for (int i = 0; i < file.PrintSetCount(); ++i) {
        // Each set is sent with its index in front, 137 bytes in all. Set 2 is copied from offset
        // 148 + 272 = 420; ReadData's limit of ten sets keeps the last copy inside the block.
        uint8_t set[137] = {static_cast<uint8_t>(i)};
        std::memcpy(set + 1, file.PrintInfo + 148 + 136 * i, 136);
        if (!WriteAndSave(set, 137, 6, "Can't Write PrintSet Buf", "Can't Save PrintSet Buf")) return false;
    }
    if (!WriteAndSave(file.m_MotorParam, kFirmwareMotorBytes, 1, "Can't Write MotorP Buf",
                      "Can't Save MotorP Buf"))
        return false;
    if (!WriteIOPortBufs(file)) return false;
    return WriteAndSave(file.m_HeaterParam, kFirmwareHeaterBytes, 4, "Can't Write heater Buf",
                        "Can't Save heater Buf");
}

// An empty list is a success without sending, and 72 or more records are refused with the list
// kept. Otherwise the list is emptied before sending, so the records are gone from it even when
// the send fails.
bool SendProgCmdsAtOnce(std::list<ProgCmd>& records) {
    if (records.empty()) return true;
    if (records.size() >= static_cast<size_t>(MAXCMDINONELINE)) return false;
    std::vector<uint8_t> packet = {'/', static_cast<uint8_t>(records.size())};
    for (const ProgCmd& record : records) {
        uint8_t bytes[kProgCmdSize];
        record.ToBytes(bytes);
        packet.insert(packet.end(), bytes, bytes + kProgCmdSize);
    }
    records.clear();
    int length = 0;
    return SendCmdGetResponse(packet.data(), nullptr, static_cast<int>(packet.size()), length) == 1;
}

bool WriteRomPrograms(const FMCFile& file) {
    if (!Erase(0x01)) return Fail("Can't Erase Rom Programs");
    ClearProgramBuf();
    for (int p = 0; p < kFirmwarePrograms; ++p) {
        const int records = file.ProgramLength(p);
        // The first empty program ends the update as a success; programs behind it are not sent.
        if (records == 0) return true;
        std::list<ProgCmd> list;
        for (int s = 0; s < records; ++s) {
            list.push_back(file.m_Program[p][s]);
            // Eight records go out as 3, 3 and 2. The send results are not looked at here: a lost
            // packet shows in the stored count below.
            if (list.size() == 3) SendProgCmdsAtOnce(list);
        }
        SendProgCmdsAtOnce(list);
        // The pause has to come before the count is read, and the buffer is cleared only after the
        // count was compared.
        LinkPause(&PrinterLinkTimings::romStorePause);
        const int32_t stored = ReadWCount();
        if (stored != records) {
            std::printf("Error in Write Program! %d:%d\n", stored, records);
            return false;
        }
        Step();
        ClearProgramBuf();
    }
    return true;
}

int UpdateROM(const std::string& path, const RomUpdateProgress& progress) {
    if (GetWifiMode() != 0) return 0;
    FMCFile file;
    if (!file.ReadData(path)) {
        std::printf("UpdateROM() Can't read ROM file\n");
        return -1;
    }
    if (file.SystemType() != GetLinkPrinterInfo().m_nSystemType) {
        std::printf("UpdateROM() the printer type is mismatch!\n");
        return -2;
    }
    const int expected = ExpectedOutPorts(LinkFirmwareNumber());
    if (file.m_OutPortNum != expected) {
        std::printf("UpdateROM() Error, the number of IO port is not match, ROM file:%d printer:%d\n",
                    file.m_OutPortNum, expected);
        return -2;
    }
    // Blocks 1 to 5, one block 6 per print set, then the programs up to the first empty one.
    StepCount steps{&progress};
    // Must match the number of Step calls below: 3 print sets and 10 programs make 18 steps.
    steps.total = 5 + std::max(0, file.PrintSetCount());
    for (int p = 0; p < kFirmwarePrograms && file.ProgramLength(p) > 0; ++p) ++steps.total;
    t_steps = &steps;
    // Clears the pointer on every way out, also when progress throws; otherwise it would point to
    // a step counter that no longer exists.
    struct Reset {
        ~Reset() { t_steps = nullptr; }
    } reset;
    if (progress) progress(0);
    // Zero has just been reported, so early steps that still round down to 0 percent stay silent.
    steps.reported = 0;
    LinkPause(&PrinterLinkTimings::romUpdatePause);
    if (!WriteRomParams(file)) return 0;
    return WriteRomPrograms(file) ? 1 : 0;
}

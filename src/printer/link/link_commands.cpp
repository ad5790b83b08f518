/*
 * Turns printer operations into short byte frames or numbered system variables and decodes the
 * answers. Most calls go through SendCmdGetResponse or the ReadSysVar and WriteSysVar functions,
 * while the printer list and the Wi-Fi setup talk to UsbTransport directly. Larger operations are
 * sequences of the small ones: SendProgramToSD feeds SendVerifyBlocks, which fills the program
 * buffer and saves it block by block. A result of 1 generally means success and 0 failure, but
 * some functions return the value itself. Several of them first compare the firmware number and
 * send nothing to a printer that is too old.
 */
#include "printer/link/link_commands.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/le_codec.h"
#include "common/log.h"
#include "printer/link/link_transport.h"
#include "printer/printer_records.h"
#include "toolpath/printer_info.h"

using zq::le::GetI32;
using zq::le::PutF32;
using zq::le::PutI32;
using zq::le::PutU32;

namespace {

// No range check: 7 gives '7', and 10 gives ':', the character after '9'.
uint8_t Digit(int value) {
    return static_cast<uint8_t>(value + '0');
}

// For commands whose answer is not wanted: no reply buffer and a reply length of 0.
int Send(std::initializer_list<uint8_t> request) {
    const std::vector<uint8_t> bytes(request);
    int length = 0;
    return SendCmdGetResponse(bytes.data(), nullptr, static_cast<int>(bytes.size()), length);
}

// The exchange; reply bytes beyond what arrived stay as preset.
int Ask(const uint8_t* request, int requestLength, uint8_t* reply, int& replyLength) {
    return SendCmdGetResponse(request, reply, requestLength, replyLength);
}

bool FirmwareAtLeast(int32_t number) {
    return LinkFirmwareNumber() >= number;
}

// A reply judged by GetFirmwareNumber: the number, or -1 for a stale answer.
int32_t JudgeFirmwareReply(const uint8_t* reply, int length) {
    // The two bytes 07 06 are accepted as an answer of their own and stand for firmware 100.
    if (length == 2 && zq::le::GetU16(reply) == 0x0607) return 100;
    if (length == 5) {
        const int32_t value = GetI32(reply);
        // Numbers outside 100 to 999 count as stale, which makes GetFirmwareNumber read again.
        if (value >= 100 && value <= 999) return value;
    }
    return -1;
}

// Picks one of three variables: heaters 1 and 2 have their own, 11 and 12 share the platform's.
// For other heaters the callers return 0 without sending anything.
int HeaterVariable(int heater, int first, int second, int platform) {
    if (heater == 1) return first;
    if (heater == 2) return second;
    if (heater == 11 || heater == 12) return platform;
    return -1;
}

// Frame: opcode, raw axis byte, speed at offset 2, target at offset 6, both narrowed to 32-bit
// floats. Speed comes before target here, the reverse of the order in MotorJog and MotorJogTo.
int MoveFrame(uint8_t opcode, int axis, double speed, double target) {
    uint8_t request[10] = {opcode, static_cast<uint8_t>(axis)};
    PutF32(request + 2, static_cast<float>(speed));
    PutF32(request + 6, static_cast<float>(target));
    int length = 0;
    return SendCmdGetResponse(request, nullptr, 10, length);
}

// The reply starts zeroed, so bytes missing from a short answer read as 0. `failure` is returned
// only when the exchange itself fails.
int32_t AskInt32(std::initializer_list<uint8_t> request, int32_t failure) {
    const std::vector<uint8_t> bytes(request);
    uint8_t reply[64] = {};
    int length = 64;
    if (Ask(bytes.data(), static_cast<int>(bytes.size()), reply, length) != 1) return failure;
    return GetI32(reply);
}

// Reads the whole word, changes only the given bits and writes it back: with 0x05 stored, bits
// 0x02 on sends 0x07, and bits 0x04 off sends 0x01. Returns the word from the printer's answer; 0
// can also mean old firmware or a failed exchange.
int32_t SetFuncs(uint8_t readCode, uint8_t writeCode, int32_t bits, int on) {
    if (!FirmwareAtLeast(351)) return 0;
    const int32_t current = AskInt32({'D', readCode}, 0);
    const uint32_t next = on ? (static_cast<uint32_t>(current) | static_cast<uint32_t>(bits))
                             : (static_cast<uint32_t>(current) & ~static_cast<uint32_t>(bits));
    uint8_t request[6] = {'D', writeCode};
    PutU32(request + 2, next);
    uint8_t reply[64] = {};
    int length = 64;
    if (Ask(request, 6, reply, length) != 1) return 0;
    return GetI32(reply);
}

// What GetCurPrinterSN last found. The printer list is polled several times a second, so
// only a change goes into the log.
enum class CurrentPrinterState { Unknown, WifiMode, None, Open };
std::atomic<CurrentPrinterState> g_currentPrinterState{CurrentPrinterState::Unknown};

void NoteCurrentPrinterState(CurrentPrinterState state, const char* text) {
    // The exchange stores the new state even when nothing is logged, so a passage through Open
    // lets the next "no printer" message appear again.
    if (g_currentPrinterState.exchange(state) == state || text == nullptr) return;
    WriteLogA(text);
}

// Reads the remembered serial, enumerates without opening, and gives back the count.
struct UsbListScope {
    // Guards the two list functions, which open one printer after another. The constructor saves
    // the Wi-Fi mode and the open printer's serial; the destructor puts both back on every return
    // path.
    int savedMode;
    char remembered[kUsbSerialFieldSize] = {};
    UsbListScope() : savedMode(GetWifiMode()) {
        SetWifiMode(0);
        // Must run before the enumeration, which changes the open printer. The text stays empty
        // when no printer is open or Wi-Fi mode was on.
        if (savedMode == 0) GetCurPrinterSN(remembered);
    }
    ~UsbListScope() {
        if (remembered[0] != 0) {
            // Reopens the printer that was in use before the list was read.
            UsbTransport().OpenDevice(100, nullptr, remembered);
            UsbDeviceOpened.store(0);
        }
        SetWifiMode(savedMode);
        if (savedMode != 0) UsbDeviceOpened.store(0);
    }
};

bool OpenBySerial(int maximum, const char* serial) {
    char scratch[100][kUsbSerialFieldSize];
    // The cap matches the 100 rows of `scratch`.
    if (UsbTransport().OpenDevice(std::min(maximum, 100), scratch, serial) == 1) return true;
    std::fprintf(stderr, "Unable to find the printer(%s)\n", serial);
    return false;
}

}  // namespace

// Asks once, then keeps reading with an empty request until JudgeFirmwareReply accepts an answer
// or an exchange fails. This skips answers still queued from earlier commands.
int32_t GetFirmwareNumber() {
    uint8_t request[2] = {0x01, 0x00};
    uint8_t reply[8] = {};
    int length = 8;
    int32_t value = 0;
    if (Ask(request, 2, reply, length) == 1) {
        for (;;) {
            value = JudgeFirmwareReply(reply, length);
            if (value >= 0) break;
            std::memset(reply, 0, sizeof reply);
            // Set again because each exchange overwrites it with the received count, which would
            // otherwise limit the next read.
            length = 8;
            if (Ask(nullptr, 0, reply, length) != 1) {
                value = 0;
                break;
            }
        }
    }
    // Updated on failure too: the value is then 0 and the flag is cleared. Exactly 500 also gives
    // 0.
    SetFirmwareAbove500Flag(value > 500 ? 1 : 0);
    return value;
}

int GetSystemVar(int n, int32_t& value) {
    return ReadSysVarInt(n, value);
}

int SetSystemVar(int n, int32_t value) {
    return WriteSysVarInt(n, value);
}

int SetOutPort(int port, int state) {
    // Ports below 100 have a command of their own; the others go through variable 84.
    if (port < 100) return Send({'O', Digit(port), Digit(state)});
    // Port number above 100 in bits 8 and up, state in bit 16: port 102 switched on gives 0x4F +
    // 0x200 + 0x10000 = 0x1024F.
    return WriteSysVarInt(84, 0x4F + ((port - 100) << 8) + (state != 0 ? 0x10000 : 0));
}

int GetInPort(int port, int32_t& level) {
    if (port >= 100) {
        int32_t bits = 0;
        const int result = ReadSysVarInt(87, bits);
        // One bit for each port: port 103 is bit 3 of variable 87.
        level = (bits >> (port - 100)) & 1;
        return result;
    }
    const uint8_t request[2] = {'I', Digit(port)};
    uint8_t reply = 0;
    int length = 1;
    const int result = Ask(request, 2, &reply, length);
    // '1' gives 1. When nothing arrives the preset 0 turns into -48, so `level` counts only
    // together with the result.
    level = reply - 0x30;
    return result;
}

// Converts the raw step count to length units: 8000 steps at 100 steps per unit give 80. Variable
// 148 is 999 during the read and 0 afterwards, whatever it was before, so a SetZPrecision(1) does
// not outlast this call.
int GetMotorPos(int axis, const PrinterInfo& record, double& position) {
    WriteSysVarInt(148, 999);
    int32_t raw = 0;
    int result = ReadAxisPosition(axis, raw);
    double divisor = 1.0;
    if (axis >= 0 && axis <= 3)
        divisor = record.m_dStepsPerUnit[axis];
    else
        result = 0;
    WriteSysVarInt(148, 0);
    position = raw / divisor;
    return result;
}

int GetMotorSteps(int axis, int32_t& steps) {
    return ReadAxisPosition(axis, steps);
}

// Lower-case j carries a distance, the upper-case J of MotorJogTo a position.
int MotorJog(int axis, double distance, double speed) {
    return MoveFrame('j', axis, speed, distance);
}

int MotorJogTo(int axis, double position, double speed) {
    return MoveFrame('J', axis, speed, position);
}

int StopProgram() {
    return Send({'S'});
}

int StopMotor(int axis) {
    return Send({'s', Digit(axis)});
}

// Stops the four axes one by one, then the program; only the program's result is returned.
int StopAllMove() {
    for (int axis = 0; axis < 4; ++axis) StopMotor(axis);
    return StopProgram();
}

int StartResumeProgram() {
    return Send({'X'});
}

int PauseProgram() {
    return Send({'P'});
}

int ClearProgramBuf() {
    return Send({'C'});
}

// Only state 2 of variable 0 counts as running and only state 3 as idle in IsSystemIdle, so in any
// other state both answer 0.
int IsRunningProgram(int32_t& yes) {
    int32_t state = 0;
    const int result = ReadSysVarInt(0, state);
    yes = state == 2 ? 1 : 0;
    return result;
}

int IsSystemIdle(int32_t& yes) {
    int32_t state = 0;
    const int result = ReadSysVarInt(0, state);
    yes = state == 3 ? 1 : 0;
    return result;
}

int IsPauseProgram(int32_t& yes) {
    return IsRunningProgram(yes);
}

int LoadRomProg(int n) {
    return LoadRomProgCmd(n);
}

// Empties the program buffer first, so that the ROM program does not run behind commands left
// there. Only the result of the final start is returned; a failed load does not show in it.
int LoadRunRomProg(int n) {
    ClearProgramBuf();
    if (LinkIsOlderPrinter()) {
        // Variable 104 is read before the 'l' command and written back after it, so its value
        // survives the command.
        int32_t kept = 0;
        ReadSysVarInt(104, kept);
        Send({'l', 9, 0});
        WriteSysVarInt(104, kept);
        WriteSysVarInt(56, 0);
        LinkPause(&PrinterLinkTimings::romProgramPause);
        // The buffer is emptied a second time, after the pause, to drop what arrived in it since
        // the first time.
        ClearProgramBuf();
    }
    LoadRomProgCmd(n);
    return StartResumeProgram();
}

int InitialPrinter() {
    WriteSysVarInt(16, 0);
    return LoadRunRomProg(0);
}

// A negative block clears variables 55 and 56 and returns 1 whatever the writes gave. Variable 56
// is the one ReadCMDFromSD sets to 1.
int UseSDProgramBuf(int block, int value) {
    if (block < 0) {
        WriteSysVarInt(55, 0);
        WriteSysVarInt(56, 0);
        return 1;
    }
    return Send({'l', static_cast<uint8_t>(block), static_cast<uint8_t>(value)});
}

int ReadCMDFromSD() {
    return WriteSysVarInt(56, 1);
}

int PlatformHeat(int level) {
    // Levels from 4 up are halved with rounding down: 3 stays 3, 4 and 5 give 2, 100 gives 50.
    return WriteSysVarInt(22, level >= 4 ? level / 2 : level);
}

int SetTemperature(int heater, int value) {
    const int n = HeaterVariable(heater, 57, 58, 59);
    return n < 0 ? 0 : WriteSysVarInt(n, value);
}

int GetTemperature(int heater, float& value) {
    if (heater == 21) {
        int32_t word = 0;
        const int result = ReadSysVarInt(92, word);
        // Heater 21 has no variable of its own; its value is bits 16 to 23 of variable 92, so
        // 0x00280000 reads as 40.
        value = static_cast<float>((word >> 16) & 0xFF);
        return result;
    }
    const int n = HeaterVariable(heater, 6, 7, 8);
    // For an unknown heater `value` is left as it was.
    return n < 0 ? 0 : ReadSysVarFloat(n, value);
}

int GetHeaterStatus(int heater, int32_t& state) {
    // The platform's state is variable 22, the same one PlatformHeat writes.
    const int n = HeaterVariable(heater, 20, 21, 22);
    return n < 0 ? 0 : ReadSysVarInt(n, state);
}

int SetHeaterStatus(int heater, int32_t state) {
    const int n = HeaterVariable(heater, 20, 21, 22);
    return n < 0 ? 0 : WriteSysVarInt(n, state);
}

// Sets the nozzle's temperature, then runs ROM program 8 or 9; WithdrawMaterial does the same with
// 10 or 11. The result is that of the program start, not of the temperature write.
int ExtrudeMaterial(int nozzle, int temperature) {
    if (nozzle != 1 && nozzle != 2) return 0;
    SetTemperature(nozzle, temperature);
    return LoadRunRomProg(nozzle == 1 ? 8 : 9);
}

int WithdrawMaterial(int nozzle, int temperature) {
    if (nozzle != 1 && nozzle != 2) return 0;
    SetTemperature(nozzle, temperature);
    return LoadRunRomProg(nozzle == 1 ? 10 : 11);
}

int GetCurLayer(int32_t& layer) {
    return ReadSysVarInt(10, layer);
}

int GetCurHeight(float& height) {
    return ReadSysVarFloat(11, height);
}

int GetTimeRemaining(int32_t& seconds) {
    return ReadSysVarInt(77, seconds);
}

int GetFinishedPrecent(int32_t& percent) {
    return ReadSysVarInt(76, percent);
}

int GetPrinterStatus_Int(int32_t& status) {
    return ReadSysVarInt(16, status);
}

int SetPrinterStatus(int32_t status) {
    return WriteSysVarInt(16, status);
}

int SetLedFreq(double frequency) {
    // The printer gets 500 divided by the frequency: 2 gives 250. Anything below 0.001, zero and
    // negative values included, sends -1 and so never reaches the division.
    return WriteSysVarInt(142, frequency < 0.001 ? -1 : static_cast<int32_t>(500.0 / frequency));
}

int SetZPrecision(int on) {
    return WriteSysVarInt(148, on != 0 ? 999 : 0);
}

int SupportNozzleUpDown(int on) {
    return WriteSysVarInt(84, on != 0 ? 45656 : 65581656);
}

// Returns -1 for firmware below 351, 0 when the exchange fails, else the first byte of the
// printer's answer.
int SetCartridgeInfo(int32_t index, uint8_t b, uint8_t c, int temperature, uint8_t density, int32_t weight) {
    if (!FirmwareAtLeast(351)) return -1;
    uint8_t request[22] = {'.', 0x80};
    PutI32(request + 2, index);
    request[6] = b;
    request[7] = c;
    // Halved to fit one byte: 210 is sent as 105, and 511 is the highest temperature that fits.
    // Odd values lose their last degree.
    request[8] = static_cast<uint8_t>(temperature / 2);
    request[9] = density;
    PutI32(request + 10, 0);
    // Sent in thousandths: 500 becomes 500000. The product has to stay within 32 bits, so weights
    // up to 2147483 fit.
    PutI32(request + 14, weight * 1000);
    PutI32(request + 18, 0);
    uint8_t reply[64] = {};
    int length = 64;
    if (Ask(request, 22, reply, length) != 1) return 0;
    return reply[0];
}

// One answer carries both values: the layer at offset 0 and the job word at offset 16. On -1
// `jobWord` is unchanged.
int32_t GetStopLayer(int32_t& jobWord) {
    if (!FirmwareAtLeast(351)) return -1;
    const uint8_t request[3] = {'N', 'B', 'A'};
    uint8_t reply[64] = {};
    int length = 64;
    if (Ask(request, 3, reply, length) != 1) return -1;
    jobWord = GetI32(reply + 16);
    return GetI32(reply);
}

int ResumeStopedJob() {
    if (!FirmwareAtLeast(351)) return 0;
    const uint8_t request[3] = {'N', 'R', 'E'};
    uint8_t reply[64] = {};
    int length = 64;
    if (Ask(request, 3, reply, length) != 1) return 0;
    return reply[0];
}

int32_t GetTotalPrintTime() {
    if (!FirmwareAtLeast(351)) return -1;
    return AskInt32({'r', 0x03}, -1);
}

int32_t GetSystemFuncs() {
    if (!FirmwareAtLeast(351)) return 0;
    return AskInt32({'D', 0x04}, 0);
}

int32_t SetSystemFuncs(int32_t bits, int on) {
    // Read and write codes are neighbours: 4 and 5 for this word, 2 and 3 for the one of
    // SetSystemFuncs2.
    return SetFuncs(0x04, 0x05, bits, on);
}

int32_t GetSystemFuncs2() {
    if (!FirmwareAtLeast(351)) return 0;
    return AskInt32({'D', 0x02}, 0);
}

int32_t SetSystemFuncs2(int32_t bits, int on) {
    return SetFuncs(0x02, 0x03, bits, on);
}

// Gives 2 when bit 8 of variable 49 is clear, without asking further. Otherwise 1 when input port
// 0 answers '0', and 0 for another answer or none.
int GetMatChecker1Status() {
    int32_t fitted = 0;
    ReadSysVarInt(49, fitted);
    if ((fitted & 0x100) == 0) return 2;
    const uint8_t request[2] = {'I', '0'};
    uint8_t reply = 0;
    int length = 1;
    Ask(request, 2, &reply, length);
    return reply == '0' ? 1 : 0;
}

int ReadSDBlock(int block, int length, uint8_t* out) {
    return ReadDataBlock(block, length, out);
}

int WriteSDBlock(int block, int length, const uint8_t* data) {
    return WriteDataBlock(block, length, data);
}

// Overwrites blocks 0 to 98 with zeros and stops at the first failure; the blocks before it are
// then already cleared.
int ClearDataBlocks() {
    const uint8_t zeros[kMaxDataBlockLength] = {};
    for (int block = 0; block <= 98; ++block)
        if (WriteDataBlock(block, kMaxDataBlockLength, zeros) != 1) return 0;
    return 1;
}

int SendProgCmds(std::list<ProgCmd>& records) {
    // A list too long for one packet is refused whole and stays unchanged.
    if (records.size() > static_cast<size_t>(kMaxProgCmdsInPacket)) return 0;
    uint8_t frame[2 + kMaxProgCmdsInPacket * kProgCmdSize] = {'/', static_cast<uint8_t>(records.size())};
    int length = 2;
    for (const ProgCmd& record : records) {
        record.ToBytes(frame + length);
        length += static_cast<int>(kProgCmdSize);
    }
    // Emptied before the exchange, so the records are gone from the list even when sending fails;
    // a caller that wants to retry needs its own copy.
    records.clear();
    int replyLength = 0;
    return SendCmdGetResponse(frame, nullptr, length, replyLength);
}

int SaveProgramBuftoSDBlock(int slot, int count, uint32_t block) {
    uint8_t request[7] = {'c', static_cast<uint8_t>(slot), static_cast<uint8_t>(count)};
    PutU32(request + 3, block);
    int length = 0;
    return SendCmdGetResponse(request, nullptr, 7, length);
}

// Sends 17500 records, which `records` must hold: 50 groups of 5 packets of 70. After each group
// the program buffer is saved as 14 SD blocks, so a full run covers 700 blocks.
int SendVerifyBlocks(int slot, const ProgCmd* records) {
    // Starts the printer's count of saved groups at 0; it is compared with 50 at the end.
    WriteSysVarInt(193, 0);
    int block = GetNextSDBlock();
    for (int group = 0; group < 50; ++group) {
        for (int packet = 0; packet < 5; ++packet) {
            // Group 1, packet 2 starts at record 350 + 140 = 490.
            const ProgCmd* first = records + group * 350 + packet * 70;
            std::list<ProgCmd> list(first, first + 70);
            if (SendProgCmds(list) != 1) {
                std::printf(" ******* Quorvanta Error: Can't SendProgCmds in SendVerifyBlocks()");
                return 0;
            }
        }
        if (SaveProgramBuftoSDBlock(slot, 14, static_cast<uint32_t>(block)) != 1) {
            std::printf(" ******* Quorvanta Error: Can't SaveProgramBuftoSDBlock(), Block: %d  ********* \n",
                        block);
            return 0;
        }
        block += 14;
    }
    // Outside Wi-Fi mode the count is read only after a pause.
    if (GetWifiMode() == 0) LinkPause(&PrinterLinkTimings::sdVerifyPause);
    int32_t saved = 0;
    ReadSysVarInt(193, saved);
    if (saved != 50) {
        std::printf(" ******\n* ******* Quorvanta ERROR: Save SD block error: %d / %d ********* \n\n", saved,
                    50);
        return 0;
    }
    // Moved on only after the count has matched, so a repeated call after a failure writes over
    // the same blocks.
    SetNextSDBlock(block);
    return 1;
}

// Cuts the list into chunks of kVerifyBlockRecords and removes the records as it goes. With two
// and a half chunks, padLast sends three; without it two are sent and the half stays in `records`.
// With nothing to send it returns 1 and leaves `percent` alone.
int SendProgramToSD(int slot, std::list<ProgCmd>& records, bool padLast, int& percent) {
    size_t chunks = records.size() / kVerifyBlockRecords;
    if (records.size() % kVerifyBlockRecords != 0 && padLast) ++chunks;
    if (chunks == 0) return 1;
    std::vector<ProgCmd> buffer(kVerifyBlockRecords);
    for (size_t k = 0; k < chunks; ++k) {
        LinkPause(&PrinterLinkTimings::sdChunkPause);
        // Counts finished chunks: four chunks show 0, 25, 50 and 75, so 100 is not reached here.
        percent = static_cast<int>(k * 100 / chunks);
        for (ProgCmd& record : buffer) {
            if (!records.empty()) {
                record = records.front();
                records.pop_front();
            } else {
                // Fills the rest of the last chunk with default records of code 1, because
                // SendVerifyBlocks takes full chunks only.
                record = ProgCmd();
                record.m_nCode = 1;
            }
        }
        int tries = 0;
        // `buffer` keeps the chunk, so each try sends the same records. The tenth failure ends the
        // transfer, and this chunk is by then no longer in `records`.
        while (SendVerifyBlocks(slot, buffer.data()) != 1) {
            WriteSysVarInt(193, 0);
            if (++tries == 10) return 0;
        }
    }
    return 1;
}

// Reads up to `count` waiting answers with an empty request and drops them; failed reads are
// ignored.
int DrainReplies(int count) {
    for (int i = 0; i < count; ++i) {
        uint8_t reply[64];
        int length = 64;
        SendCmdGetResponse(nullptr, reply, 0, length);
    }
    return 1;
}

// Unpacks eight 4-bit values from the lowest up and returns how many come before the first one
// outside 1 to 10. 0x21 gives 1 and 2, then a 0 that ends the list, so the result is 2. Entries
// after the ending one are not written.
int ReadVar103Nibbles(int32_t (&values)[8]) {
    if (!FirmwareAtLeast(358)) return 0;
    int32_t word = 0;
    ReadSysVarInt(103, word);
    for (int i = 0; i < 8; ++i) {
        values[i] = (static_cast<uint32_t>(word) >> (4 * i)) & 0xF;
        if (values[i] < 1 || values[i] > 10) return i;
    }
    return 8;
}

int WriteVar103Nibbles(int count, const int32_t* values) {
    if (!FirmwareAtLeast(358)) return 0;
    uint32_t word = 0;
    for (int i = 0; i < count && i < 8; ++i) {
        // A 0 would end the list early in ReadVar103Nibbles, so it is refused before anything is
        // written.
        if (values[i] == 0 || values[i] > 10) return 0;
        // Values 1 and 2 give 0x21; unused places stay 0 and mark the end.
        word += static_cast<uint32_t>(values[i]) << (4 * i);
    }
    WriteSysVarInt(103, static_cast<int32_t>(word));
    return 1;
}

int SendWCommand(int n) {
    const uint8_t request[2] = {'w', static_cast<uint8_t>(n)};
    uint8_t reply[32] = {};
    int length = 32;
    // Success needs both the exchange and an answer that begins with 'S'.
    return Ask(request, 2, reply, length) == 1 && reply[0] == 'S' ? 1 : 0;
}

int32_t ReadWCount() {
    const uint8_t request[2] = {'W', 0};
    uint8_t reply[4] = {};
    int length = 4;
    // The result is not checked; without an answer the zeroed reply gives 0.
    Ask(request, 2, reply, length);
    return GetI32(reply);
}

int UsbWriteRaw(const uint8_t* data, int length) {
    return UsbTransport().WriteRaw(data, length);
}

int UsbReadRaw(uint8_t* out, int length) {
    return UsbTransport().ReadRaw(out, length);
}

// Rewrites UTF-16 LE text as UTF-8 in the same buffer, up to the first zero unit. The units are
// copied out first, since a character can take more bytes than before and would overwrite text not
// yet read.
void ConvertBufferToUtf8(uint8_t* buffer, int length) {
    if (buffer == nullptr || length <= 0) return;
    std::vector<uint16_t> units(static_cast<size_t>(length / 2));
    for (size_t i = 0; i < units.size(); ++i) units[i] = zq::le::GetU16(buffer + 2 * i);
    std::string utf8;
    for (size_t i = 0; i < units.size() && units[i] != 0; ++i) {
        uint32_t c = units[i];
        // Joins a surrogate pair and skips its second half: D83D DE00 gives 0x10000 + 0xF400 +
        // 0x200 = 0x1F600. A half without its partner is encoded by itself as three bytes.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xF0 | (c >> 18));
            utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    std::memset(buffer, 0, static_cast<size_t>(length));
    // Three-byte characters took two before, so the text can outgrow the buffer and is cut at
    // `length`; a text that fills it has no terminating zero.
    std::memcpy(buffer, utf8.data(), std::min(utf8.size(), static_cast<size_t>(length)));
}

// Writes `serial` only on success. UsbListScope relies on this: its zeroed field stays empty when
// no printer is open.
int GetCurPrinterSN(char (&serial)[kUsbSerialFieldSize]) {
    if (GetWifiMode() != 0) {
        NoteCurrentPrinterState(CurrentPrinterState::WifiMode, "Not use GetCurPrinterSN in Wifi Mode");
        return 0;
    }
    const std::string open = UsbTransport().OpenSerial();
    if (!UsbTransport().IsOpen()) {
        NoteCurrentPrinterState(CurrentPrinterState::None, "GetUSBPrinterList()Current printer is NULL**");
        return 0;
    }
    NoteCurrentPrinterState(CurrentPrinterState::Open, nullptr);
    std::memset(serial, 0, sizeof serial);
    // Copies at most one byte less than the field, so the last byte stays zero.
    std::memcpy(serial, open.data(), std::min(open.size(), sizeof serial - 1));
    return 1;
}

// Opens each found printer in turn to read its record; one that gives none gets placeholder texts
// and type 0. The result is the number found, which can be above `maximum`, while only the first
// `maximum` entries are filled.
int GetUSBPrinterList(int maximum, char (*names)[32], char (*serials)[32], int32_t* types) {
    // Has to stand before the enumeration, and its destructor runs after the last printer was
    // read.
    UsbListScope scope;
    char found[100][kUsbSerialFieldSize] = {};
    const int count = UsbTransport().OpenDevice(100, found, nullptr);
    for (int i = 0; i < count && i < maximum; ++i) {
        OpenBySerial(maximum, found[i]);
        PrinterInfo record;
        if (GetPrinterInfo(record) == 1) {
            types[i] = record.m_nSystemType;
            std::memset(serials[i], 0, 32);
            std::memcpy(serials[i], record.m_strSystemSN, strnlen(record.m_strSystemSN, 31));
            std::memset(names[i], 0, 32);
            if (record.m_wszPrinterName[0] != 0) std::memcpy(names[i], record.m_wszPrinterName, 32);
        } else {
            std::memset(names[i], 0, 32);
            std::strcpy(names[i], "Unknow printer");
            std::memset(serials[i], 0, 32);
            std::strcpy(serials[i], "Unknow SN");
            types[i] = 0;
        }
    }
    return count;
}

// Like GetUSBPrinterList but with whole records; a printer that cannot be read is marked by type
// 0, an empty name and an empty serial. Here too the count can be above `maximum`.
int GetUSBPrinterList_Info(int maximum, PrinterInfo* records) {
    UsbListScope scope;
    char found[100][kUsbSerialFieldSize] = {};
    const int count = UsbTransport().OpenDevice(100, found, nullptr);
    for (int i = 0; i < count && i < maximum; ++i) {
        OpenBySerial(maximum, found[i]);
        std::memset(records[i].m_wszPrinterName, 0, sizeof records[i].m_wszPrinterName);
        if (GetPrinterInfo(records[i]) != 1) {
            records[i].m_nSystemType = 0;
            std::memset(records[i].m_wszPrinterName, 0, sizeof records[i].m_wszPrinterName);
            records[i].m_strSystemSN[0] = 0;
        }
    }
    return count;
}

int ConnectUSBPrinter(const char* serial) {
    WriteLogA("ConnectUSBPrinter() & lock MacUSB");
    char scratch[100][kUsbSerialFieldSize];
    return UsbTransport().OpenDevice(100, scratch, serial != nullptr ? serial : "") == 1 ? 1 : 0;
}

// Request 0x80 runs the scan and answers with the number of access points; request 0x81 then
// fetches them one at a time by index. The result is the number of rows fetched. When the scan
// itself fails, `table` is not touched.
int ScanAP(uint8_t (&table)[kAccessPointTableSize][kAccessPointEntrySize]) {
    std::printf("Start AP scan");
    const uint8_t request[2] = {0x80, 0};
    uint8_t reply[64] = {};
    int length = 64;
    if (UsbTransport().AsynResponse(request, reply, 2, length) != 1) return 0;
    // Byte 2 holds the count, so a reply of two bytes or fewer means none.
    int count = length > 2 ? reply[2] : 0;
    std::memset(table, 0, sizeof table);
    std::printf("Get %d APs\n", count);
    if (count > kAccessPointTableSize) count = kAccessPointTableSize;
    for (int i = 0; i < count; ++i) {
        const uint8_t entryRequest[6] = {0x81, 0, static_cast<uint8_t>(i), 0, 0, 0};
        uint8_t entry[64] = {};
        int got = 64;
        UsbTransport().GetResponse(entryRequest, entry, 6, got);
        // Rows before this one are complete, so the index is also the number of usable rows.
        if (got <= 0) return i;
        // A short reply fills what it holds; the rest of the entry stays cleared.
        const int copy = std::min(got - 2, kAccessPointEntrySize);
        // The entry follows two leading bytes: a 64-byte reply leaves 62, of which the 42 that fit
        // the row are copied.
        if (copy > 0) std::memcpy(table[i], entry + 2, static_cast<size_t>(copy));
        char ssid[39] = {};
        std::memcpy(ssid, table[i] + 4, strnlen(reinterpret_cast<const char*>(table[i] + 4), 38));
        // The printed length is the top six bits of the entry's first 16-bit word: 0x2C00 gives
        // 11.
        std::printf("AP:%d   SSID:%s , ssid len: %d\n", i, ssid, zq::le::GetU16(table[i]) >> 10);
    }
    return count;
}

int SearchAP(char (&slots)[kAccessPointSlots][32]) {
    uint8_t table[kAccessPointTableSize][kAccessPointEntrySize];
    int found = 0;
    // Up to four scans, ending with the first that finds something. `table` is not cleared here,
    // but with 0 found the loop below does not read it.
    for (int attempt = 0; attempt < 4 && found == 0; ++attempt) found = ScanAP(table);
    std::vector<std::string> seen;
    int filled = 0;
    for (int i = 0; i < found && filled < kAccessPointSlots; ++i) {
        // The SSID field runs to the end of the 42-byte entry and need not be terminated.
        const char* text = reinterpret_cast<const char*>(table[i] + 4);
        const std::string ssid(text, strnlen(text, kAccessPointEntrySize - 4));
        // An empty name ends the list; the rows after it are not looked at.
        if (ssid.empty()) break;
        bool known = false;
        // Compares the full names, before they are cut to 31 bytes for the slot.
        for (const std::string& s : seen) known = known || s == ssid;
        if (known) continue;
        std::memset(slots[filled], 0, 32);
        std::memcpy(slots[filled], ssid.data(), std::min<size_t>(ssid.size(), 31));
        seen.push_back(ssid);
        ++filled;
    }
    return filled;
}

// Sends the 25 bytes that SetWifiAccessMode builds from its parts: the packed mode byte, then
// three groups of 8.
int SetWifiAccessBlock(const uint8_t* block25) {
    uint8_t request[27] = {0x86, 0};
    std::memcpy(request + 2, block25, 25);
    uint8_t reply[64] = {};
    int length = 64;
    return UsbTransport().AsynResponse(request, reply, 27, length);
}

int SetWifiAccessMode(int mode, int value, const uint8_t* a, const uint8_t* b, const uint8_t* c) {
    // Mode in the low three bits, value above it: mode 2 and value 5 give 0x2A. Five bits remain
    // for the value, so it has to be 0 to 31.
    uint8_t request[27] = {0x86, 0, static_cast<uint8_t>((value << 3) | (mode & 7))};
    std::memcpy(request + 3, a, 8);
    std::memcpy(request + 11, b, 8);
    std::memcpy(request + 19, c, 8);
    uint8_t reply[64] = {};
    int length = 64;
    return UsbTransport().AsynResponse(request, reply, 27, length);
}

int GetWifiAccessMode(int& mode, int& value, uint8_t* a, uint8_t* b, uint8_t* c) {
    const uint8_t request[2] = {0x87, 0};
    uint8_t reply[64] = {};
    int length = 64;
    // Mode byte and groups end at offset 27; a shorter answer fails and leaves all outputs
    // unchanged.
    if (UsbTransport().AsynResponse(request, reply, 2, length) != 1 || length < 27) return 0;
    mode = reply[2] & 7;
    value = reply[2] >> 3;
    std::memcpy(a, reply + 3, 8);
    std::memcpy(b, reply + 11, 8);
    std::memcpy(c, reply + 19, 8);
    return 1;
}

// Sends the address block with request 0x82, unless skipped, and then name and password with 0x83.
// A failed address step ends the call before the name is sent. Both ways out clear
// UsbDeviceOpened.
int ConnectAP(const char* ssid, const char* password, int value, int skipAddress, const uint8_t* address24) {
    uint8_t reply[64] = {};
    int length = 64;
    if (!skipAddress) {
        uint8_t request[27] = {0x82, 0};
        std::memcpy(request + 2, address24, 24);
        if (UsbTransport().AsynResponse(request, reply, 27, length) != 1) {
            UsbDeviceOpened.store(0);
            return 0;
        }
    }
    // Each text fits its 32-byte field; longer ones are cut, and the lengths say so.
    const size_t ssidLength = strnlen(ssid, 32);
    const size_t passwordLength = strnlen(password, 32);
    uint8_t request[69] = {0x83, 0, static_cast<uint8_t>(value), static_cast<uint8_t>(ssidLength),
                           static_cast<uint8_t>(passwordLength)};
    // The name field takes bytes 5 to 36 and the password field 37 to 68, which makes the 69
    // bytes; unused places stay zero.
    std::memcpy(request + 5, ssid, ssidLength);
    std::memcpy(request + 37, password, passwordLength);
    // The address exchange may have changed it, so the full buffer size is set again.
    length = 64;
    const int result = UsbTransport().AsynResponse(request, reply, 69, length);
    UsbDeviceOpened.store(0);
    return result;
}

int GetWifiConnectStatus(uint8_t* record58) {
    const uint8_t request[2] = {0x84, 0};
    uint8_t reply[64] = {};
    int length = 64;
    // Two leading bytes and the 58 of the record make 60; a shorter answer leaves `record58`
    // unchanged.
    if (UsbTransport().AsynResponse(request, reply, 2, length) != 1 || length < 60) return 0;
    std::memcpy(record58, reply + 2, 58);
    return 1;
}

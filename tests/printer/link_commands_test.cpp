// Every classic command against the emulated printer, over USB and over the network channel:
// the frames the printer receives are compared byte for byte with frames written from the
// command tables.

#include "printer/link/link_commands.h"

#include <functional>

#include "lan_fixture.h"
#include "printer/link/cvh_wifi.h"
#include "printer/link/link_transport.h"
#include "printer/printer_records.h"
#include "toolpath/printer_info.h"
#include "usb_fixture.h"

namespace {

using zq::test::Bytes;
using zq::test::Put32;
using zq::test::PutFloat;
using State = zq::peers::PrinterState;

// Six bytes: the letter, the variable's number and a 32-bit value. Float variables use this form
// too, with their bit pattern as the value, so 2.5f is written as 0x40200000.
Bytes V(uint8_t n, int32_t value) {
    Bytes b = {'V', n};
    Put32(b, static_cast<uint32_t>(value));
    return b;
}

// Ten bytes, with the speed in front of the target. The calls take these two the other way round,
// so MotorJog(1, 2.5, 10.0) must give Move('j', 1, 10.0f, 2.5f); a swap in the link code would
// show here.
Bytes Move(uint8_t op, uint8_t axis, float speed, float target) {
    Bytes b = {op, axis};
    PutFloat(b, speed);
    PutFloat(b, target);
    return b;
}

// A program record on the wire is five 32-bit words, 20 bytes. The code is word 0, the argument is
// word 1 and the remaining three are zero.
Bytes Record(int32_t code, int32_t a) {
    Bytes b;
    Put32(b, static_cast<uint32_t>(code));
    Put32(b, static_cast<uint32_t>(a));
    for (int i = 0; i < 3; ++i) Put32(b, 0);
    return b;
}

// Builds the record whose wire form is Record(code, a). SetInt(1, a) fills word 1, and the words
// left alone must go out as zeros for the two to match.
ProgCmd Cmd(int32_t code, int32_t a) {
    ProgCmd c;
    c.m_nCode = code;
    c.SetInt(1, a);
    return c;
}

// Stores the version that the link commands consult before they choose a frame or refuse a call.
// This is state on the host's side, apart from the emulator's firmwareNumber, so a case that
// depends on the version has to set it inside its own call.
void Firmware(int32_t firmware, int32_t hardware = 10000) {
    PrinterInfo record;
    record.m_nFirmwareVer = firmware;
    record.m_nHardwareVer = hardware;
    record.m_dStepsPerUnit[2] = 100;
    SetLinkPrinterInfo(record);
}

// One row of the test. The setup fills the emulated printer's state before the call, and frames
// lists everything the printer may receive, in order. A call that is refused adds no entry, which
// is how a case proves that nothing was sent for it.
struct CommandCase {
    const char* name;
    std::function<void(State&)> setup;
    // Kept as a function because the rows are built when the tests are registered, before any
    // printer exists.
    std::function<void()> call;  // makes the call and checks its results
    std::vector<Bytes> frames;
};

// Starting ROM program 8 on the older generation takes more than C, L, X. Variable 104 is read
// first and written back after the l command, then variable 56 is set to 0. The 5 in V(104, 5) is
// the value that the case puts into the emulator, so a write-back of anything else fails.
const std::vector<Bytes> kOlderRomProgram8 = {{'C'},    {'v', 104}, {'l', 9, 0}, V(104, 5),
                                              V(56, 0), {'C'},      {'L', '8'},  {'X'}};

// Builds the table that both transports share. The expected frames are written without padding or
// network header; the test accounts for those itself.
std::vector<CommandCase> Cases() {
    auto none = [](State&) {};
    std::vector<CommandCase> c;
    c.push_back({"ReadSysVarInt",
                 [](State& s) { s.systemVariables[10] = 77; },
                 [] {
                     int32_t v = 0;
                     EXPECT_EQ(ReadSysVarInt(10, v), 1);
                     EXPECT_EQ(v, 77);
                 },
                 {{'v', 10}}});
    // The emulator holds the bit pattern 0x40200000, which is 2.5f. The read must reinterpret the
    // word, since a numeric conversion would give about 1.08e9.
    c.push_back({"ReadSysVarFloat",
                 [](State& s) { s.systemVariables[11] = 0x40200000; },
                 [] {
                     float v = 0;
                     EXPECT_EQ(ReadSysVarFloat(11, v), 1);
                     EXPECT_FLOAT_EQ(v, 2.5f);
                 },
                 {{'v', 11}}});
    c.push_back(
        {"WriteSysVarInt", none, [] { EXPECT_EQ(WriteSysVarInt(84, 0x01020304), 1); }, {V(84, 0x01020304)}});
    c.push_back(
        {"WriteSysVarFloat", none, [] { EXPECT_EQ(WriteSysVarFloat(9, 2.5f), 1); }, {V(9, 0x40200000)}});
    // A low port and its level travel as ASCII digits, so port 5 at level 1 is 'O', '5', '1'.
    c.push_back({"SetOutPortDigits", none, [] { EXPECT_EQ(SetOutPort(5, 1), 1); }, {{'O', '5', '1'}}});
    // Port 103 goes through variable 84 instead: the four value bytes are 'O', the port less 100,
    // the level and 0. Here the 3 and the 1 are plain bytes, not digits.
    c.push_back(
        {"SetOutPortHighOn", none, [] { EXPECT_EQ(SetOutPort(103, 1), 1); }, {{'V', 84, 'O', 3, 1, 0}}});
    c.push_back(
        {"SetOutPortHighOff", none, [] { EXPECT_EQ(SetOutPort(103, 0), 1); }, {{'V', 84, 'O', 3, 0, 0}}});
    c.push_back({"GetInPortDigit",
                 [](State& s) { s.inPorts[3] = 1; },
                 [] {
                     int32_t level = -1;
                     EXPECT_EQ(GetInPort(3, level), 1);
                     EXPECT_EQ(level, 1);
                 },
                 {{'I', '3'}}});
    // Port 105 has no command of its own. Its level is bit 105 - 100 = 5 of variable 87, and 0x20
    // has just that bit set. The level starts at -1 so that an output left unwritten is noticed.
    c.push_back({"GetInPortHigh",
                 [](State& s) { s.systemVariables[87] = 0x20; },
                 [] {
                     int32_t level = -1;
                     EXPECT_EQ(GetInPort(105, level), 1);
                     EXPECT_EQ(level, 1);
                 },
                 {{'v', 87}}});
    // The position is the raw count divided by the steps per unit: 2500 / 100 = 25.0. The read
    // stands between two writes of variable 148, the same frames that SetZPrecision(1) and
    // SetZPrecision(0) send, so the setting is put back after the read.
    c.push_back({"GetMotorPos",
                 [](State& s) { s.axisRaw[2] = 2500; },
                 [] {
                     PrinterInfo record;
                     record.m_dStepsPerUnit[2] = 100;
                     double position = 0;
                     EXPECT_EQ(GetMotorPos(2, record, position), 1);
                     EXPECT_DOUBLE_EQ(position, 25.0);
                 },
                 {V(148, 999), {'p', '2'}, V(148, 0)}});
    // The raw count comes back unscaled and signed, and without the writes of variable 148 that
    // surround GetMotorPos.
    c.push_back({"GetMotorSteps",
                 [](State& s) { s.axisRaw[1] = -40; },
                 [] {
                     int32_t steps = 0;
                     EXPECT_EQ(GetMotorSteps(1, steps), 1);
                     EXPECT_EQ(steps, -40);
                 },
                 {{'p', '1'}}});
    c.push_back(
        {"MotorJog", none, [] { EXPECT_EQ(MotorJog(1, 2.5, 10.0), 1); }, {Move('j', 1, 10.0f, 2.5f)}});
    c.push_back(
        {"MotorJogTo", none, [] { EXPECT_EQ(MotorJogTo(2, 5.0, 3.0), 1); }, {Move('J', 2, 3.0f, 5.0f)}});
    c.push_back({"StopProgram", none, [] { EXPECT_EQ(StopProgram(), 1); }, {{'S'}}});
    c.push_back({"StopMotor", none, [] { EXPECT_EQ(StopMotor(2), 1); }, {{'s', '2'}}});
    // Stops axes 0 to 3 one by one and then the program, five frames for one call.
    c.push_back({"StopAllMove",
                 none,
                 [] { EXPECT_EQ(StopAllMove(), 1); },
                 {{'s', '0'}, {'s', '1'}, {'s', '2'}, {'s', '3'}, {'S'}}});
    c.push_back({"StartResumeProgram", none, [] { EXPECT_EQ(StartResumeProgram(), 1); }, {{'X'}}});
    c.push_back({"PauseProgram", none, [] { EXPECT_EQ(PauseProgram(), 1); }, {{'P'}}});
    c.push_back({"ClearProgramBuf", none, [] { EXPECT_EQ(ClearProgramBuf(), 1); }, {{'C'}}});
    // The three questions are answered from variable 0, and each reads it anew, hence three equal
    // frames. The value 3 means idle, so the other two must succeed and still set yes to 0.
    c.push_back({"IsSystemIdle",
                 [](State& s) { s.systemVariables[0] = 3; },
                 [] {
                     int32_t yes = 0;
                     EXPECT_EQ(IsSystemIdle(yes), 1);
                     EXPECT_EQ(yes, 1);
                     EXPECT_EQ(IsRunningProgram(yes), 1);
                     EXPECT_EQ(yes, 0);
                     EXPECT_EQ(IsPauseProgram(yes), 1);
                     EXPECT_EQ(yes, 0);
                 },
                 {{'v', 0}, {'v', 0}, {'v', 0}}});
    // A successful load returns the program's number, not 1 as most calls here do.
    c.push_back({"LoadRomProg", none, [] { EXPECT_EQ(LoadRomProg(4), 4); }, {{'L', '4'}}});
    // The same call as in the next case but with an older firmware and hardware pair, which
    // selects the long sequence. Variable 104 is preset to 5 so that reading and restoring it can
    // be told from writing a zero.
    c.push_back({"LoadRunRomProgOlder", [](State& s) { s.systemVariables[104] = 5; },
                 [] {
                     Firmware(300, 9999);
                     EXPECT_EQ(LoadRunRomProg(8), 1);
                 },
                 kOlderRomProgram8});
    c.push_back({"LoadRunRomProgNetworkGeneration",
                 none,
                 [] {
                     Firmware(600, 10000);
                     EXPECT_EQ(LoadRunRomProg(0), 1);
                 },
                 {{'C'}, {'L', '0'}, {'X'}}});
    // Clears the status in variable 16 and then runs ROM program 0 with the short sequence of the
    // newer generation.
    c.push_back({"InitialPrinter",
                 none,
                 [] {
                     Firmware(600, 10000);
                     EXPECT_EQ(InitialPrinter(), 1);
                 },
                 {V(16, 0), {'C'}, {'L', '0'}, {'X'}}});
    // A slot of -1 turns the SD program buffer off by writing 0 to variables 55 and 56; a real
    // slot uses the l command instead.
    c.push_back(
        {"UseSDProgramBufNone", none, [] { EXPECT_EQ(UseSDProgramBuf(-1, 0), 1); }, {V(55, 0), V(56, 0)}});
    c.push_back({"UseSDProgramBuf", none, [] { EXPECT_EQ(UseSDProgramBuf(3, 7), 1); }, {{'l', 3, 7}}});
    c.push_back({"ReadCMDFromSD", none, [] { EXPECT_EQ(ReadCMDFromSD(), 1); }, {V(56, 1)}});
    c.push_back({"PlatformHeatLow", none, [] { EXPECT_EQ(PlatformHeat(3), 1); }, {V(22, 3)}});
    // The argument is not passed through unchanged: 3 is written as 3, but 5 is written as 2.
    c.push_back({"PlatformHeatHigh", none, [] { EXPECT_EQ(PlatformHeat(5), 1); }, {V(22, 2)}});
    // The heater numbers 1, 2 and 12 map to variables 57, 58 and 59. The number 5 maps to none, so
    // the call returns 0 and there is no fourth frame.
    c.push_back({"SetTemperature",
                 none,
                 [] {
                     EXPECT_EQ(SetTemperature(1, 210), 1);
                     EXPECT_EQ(SetTemperature(2, 200), 1);
                     EXPECT_EQ(SetTemperature(12, 90), 1);
                     EXPECT_EQ(SetTemperature(5, 90), 0);
                 },
                 {V(57, 210), V(58, 200), V(59, 90)}});
    // The two sources are encoded differently. Variable 7 is a float, while sensor 21 is the upper
    // half of variable 92: 0x00370000 >> 16 = 0x37 = 55. Sensor 3 is refused without a frame.
    c.push_back({"GetTemperature",
                 [](State& s) {
                     s.systemVariables[7] = 0x43480000;  // 200.0
                     s.systemVariables[92] = 0x00370000;
                 },
                 [] {
                     float t = 0;
                     EXPECT_EQ(GetTemperature(2, t), 1);
                     EXPECT_FLOAT_EQ(t, 200.0f);
                     EXPECT_EQ(GetTemperature(21, t), 1);
                     EXPECT_FLOAT_EQ(t, 55.0f);
                     EXPECT_EQ(GetTemperature(3, t), 0);
                 },
                 {{'v', 7}, {'v', 92}}});
    // Heater 11 is read from variable 22 and heater 2 is switched through variable 21. Heater 4 is
    // unknown here and fails before anything is sent.
    c.push_back({"HeaterStatus",
                 [](State& s) { s.systemVariables[22] = 1; },
                 [] {
                     int32_t on = 0;
                     EXPECT_EQ(GetHeaterStatus(11, on), 1);
                     EXPECT_EQ(on, 1);
                     EXPECT_EQ(SetHeaterStatus(2, 1), 1);
                     EXPECT_EQ(GetHeaterStatus(4, on), 0);
                 },
                 {{'v', 22}, V(21, 1)}});
    // Sets the temperature first and then starts ROM program 8 for nozzle 1. Nozzle 3 is refused
    // before its temperature is written, so the list ends after the first call's four frames.
    c.push_back({"ExtrudeMaterial",
                 none,
                 [] {
                     Firmware(600);
                     EXPECT_EQ(ExtrudeMaterial(1, 230), 1);
                     EXPECT_EQ(ExtrudeMaterial(3, 230), 0);
                 },
                 {V(57, 230), {'C'}, {'L', '8'}, {'X'}}});
    // The program number is sent as '0' plus the number, also above 9: ';' is '0' + 11, so nozzle
    // 2 runs program 11 here.
    c.push_back({"WithdrawMaterial",
                 none,
                 [] {
                     Firmware(600);
                     EXPECT_EQ(WithdrawMaterial(2, 220), 1);
                 },
                 {V(58, 220), {'C'}, {'L', ';'}, {'X'}}});
    // Each value has its own variable, and the printer receives the reads in the order of the
    // calls. Time is 77 and percent is 76, so distinct values (600 and 40) catch a mix-up of these
    // neighbours.
    c.push_back({"StatusValues",
                 [](State& s) {
                     s.systemVariables[10] = 12;
                     s.systemVariables[77] = 600;
                     s.systemVariables[76] = 40;
                     s.systemVariables[16] = 9;
                 },
                 [] {
                     int32_t v = 0;
                     float h = 0;
                     EXPECT_EQ(GetCurLayer(v), 1);
                     EXPECT_EQ(v, 12);
                     EXPECT_EQ(GetCurHeight(h), 1);
                     EXPECT_EQ(GetTimeRemaining(v), 1);
                     EXPECT_EQ(v, 600);
                     EXPECT_EQ(GetFinishedPrecent(v), 1);
                     EXPECT_EQ(v, 40);
                     EXPECT_EQ(GetPrinterStatus_Int(v), 1);
                     EXPECT_EQ(v, 9);
                     EXPECT_EQ(SetPrinterStatus(4), 1);
                 },
                 {{'v', 10}, {'v', 11}, {'v', 77}, {'v', 76}, {'v', 16}, V(16, 4)}});
    // The frequency is turned into a whole number, 166 for 3. A frequency as small as 0.0005 is
    // sent as -1 instead of a very large number.
    c.push_back({"SetLedFreq",
                 none,
                 [] {
                     EXPECT_EQ(SetLedFreq(3), 1);
                     EXPECT_EQ(SetLedFreq(0.0005), 1);
                 },
                 {V(142, 166), V(142, -1)}});
    // The two nozzle values share their lower 16 bits: 65581656 = 1000 * 65536 + 45656. The upper
    // half is therefore 0 for on and 1000 for off.
    c.push_back({"SetZPrecisionAndNozzle",
                 none,
                 [] {
                     EXPECT_EQ(SetZPrecision(1), 1);
                     EXPECT_EQ(SetZPrecision(0), 1);
                     EXPECT_EQ(SupportNozzleUpDown(1), 1);
                     EXPECT_EQ(SupportNozzleUpDown(0), 1);
                 },
                 {V(148, 999), V(148, 0), V(84, 45656), V(84, 65581656)}});
    // The cartridge frame is built by hand, 22 bytes in all. Two arguments change on the way: 210
    // is sent halved as 105, and the last argument 2 is sent as 2000. The other arguments, 7, 1, 0
    // and 120, go as they are.
    Bytes cartridge = {'.', 0x80};
    Put32(cartridge, 7);
    cartridge.insert(cartridge.end(), {1, 0, 105, 120});
    Put32(cartridge, 0);
    Put32(cartridge, 2000);
    Put32(cartridge, 0);
    // Firmware 351 is the first version that gets the frame. With 350 the call returns -1 and
    // sends nothing, so one frame is expected for two calls.
    c.push_back({"SetCartridgeInfo",
                 none,
                 [] {
                     Firmware(351);
                     EXPECT_EQ(SetCartridgeInfo(7, 1, 0, 210, 120, 2), 1);
                     Firmware(350);
                     EXPECT_EQ(SetCartridgeInfo(7, 1, 0, 210, 120, 2), -1);
                 },
                 {cartridge}});
    // The same limit between 350 and 351 applies, but the refusals differ: GetStopLayer returns
    // -1, since 0 could be a layer, and ResumeStopedJob returns 0.
    c.push_back({"StopLayerAndResume",
                 [](State& s) {
                     s.stopLayer = 12;
                     s.stopJobWord = 3;
                 },
                 [] {
                     Firmware(351);
                     int32_t job = 0;
                     EXPECT_EQ(GetStopLayer(job), 12);
                     EXPECT_EQ(job, 3);
                     EXPECT_EQ(ResumeStopedJob(), 1);
                     Firmware(350);
                     EXPECT_EQ(GetStopLayer(job), -1);
                     EXPECT_EQ(ResumeStopedJob(), 0);
                 },
                 {{'N', 'B', 'A'}, {'N', 'R', 'E'}}});
    c.push_back({"GetTotalPrintTime",
                 [](State& s) { s.totalPrintTime = 3600; },
                 [] {
                     Firmware(351);
                     EXPECT_EQ(GetTotalPrintTime(), 3600);
                 },
                 {{'r', 0x03}}});
    // A change is a read followed by a write of the whole mask, so that the other bits survive.
    // From 0x01, setting 0x10 writes 0x11, and clearing 0x01 then writes 0x10. The call returns
    // the new mask, and each change costs two frames.
    c.push_back(
        {"SystemFuncs",
         [](State& s) { s.systemFuncs = 0x01; },
         [] {
             Firmware(351);
             EXPECT_EQ(GetSystemFuncs(), 0x01);
             EXPECT_EQ(SetSystemFuncs(0x10, 1), 0x11);
             EXPECT_EQ(SetSystemFuncs(0x01, 0), 0x10);
         },
         {{'D', 0x04}, {'D', 0x04}, {'D', 0x05, 0x11, 0, 0, 0}, {'D', 0x04}, {'D', 0x05, 0x10, 0, 0, 0}}});
    // The second mask works in the same way with its own pair of commands, 2 to read and 3 to
    // write: 0x06 without 0x02 is 0x04.
    c.push_back({"SystemFuncs2",
                 [](State& s) { s.systemFuncs2 = 0x06; },
                 [] {
                     Firmware(351);
                     EXPECT_EQ(GetSystemFuncs2(), 0x06);
                     EXPECT_EQ(SetSystemFuncs2(0x02, 0), 0x04);
                 },
                 {{'D', 0x02}, {'D', 0x02}, {'D', 0x03, 0x04, 0, 0, 0}}});
    // Bit 0x100 of variable 49 says that the checker is fitted; input port 0 is asked only after
    // that. Without the bit, as in the next case, the answer is 2 and the port is left alone.
    c.push_back({"MatCheckerFitted",
                 [](State& s) { s.systemVariables[49] = 0x100; },
                 [] { EXPECT_EQ(GetMatChecker1Status(), 1); },
                 {{'v', 49}, {'I', '0'}}});
    c.push_back({"MatCheckerAbsent", none, [] { EXPECT_EQ(GetMatChecker1Status(), 2); }, {{'v', 49}}});
    // The plain and the SD calls produce the same frames. A read names the block and the length; a
    // write adds the data. The last byte of the buffer is checked to show that all 16 bytes were
    // copied.
    c.push_back({"DataBlocks",
                 [](State& s) { s.dataBlocks[40] = Bytes(16, 0x5A); },
                 [] {
                     uint8_t out[16] = {};
                     EXPECT_EQ(ReadDataBlock(40, 16, out), 1);
                     EXPECT_EQ(out[15], 0x5A);
                     const uint8_t data[3] = {1, 2, 3};
                     EXPECT_EQ(WriteDataBlock(18, 3, data), 1);
                     EXPECT_EQ(ReadSDBlock(40, 16, out), 1);
                     EXPECT_EQ(WriteSDBlock(19, 3, data), 1);
                 },
                 {{'#', 40, 16}, {'"', 18, 3, 1, 2, 3}, {'#', 40, 16}, {'"', 19, 3, 1, 2, 3}}});
    // A program packet is '/', the number of records and the records themselves: 2 + 2 * 20 = 42
    // bytes here.
    Bytes program = {'/', 2};
    for (const Bytes& r : {Record(3, 7), Record(6, 9)}) program.insert(program.end(), r.begin(), r.end());
    // A successful send empties the caller's list, so a caller that needs the records afterwards
    // must keep a copy.
    c.push_back({"SendProgCmds",
                 none,
                 [] {
                     std::list<ProgCmd> list = {Cmd(3, 7), Cmd(6, 9)};
                     EXPECT_EQ(SendProgCmds(list), 1);
                     EXPECT_TRUE(list.empty());
                 },
                 {program}});
    // The block number travels as four bytes, lowest first: 700 = 0x02BC gives BC 02 00 00.
    c.push_back({"SaveProgramBuftoSDBlock",
                 none,
                 [] { EXPECT_EQ(SaveProgramBuftoSDBlock(1, 14, 700), 1); },
                 {{'c', 1, 14, 0xBC, 0x02, 0, 0}}});
    // The flag comes from the number just read, so asking for it adds no second frame.
    c.push_back({"GetFirmwareNumber",
                 [](State& s) { s.firmwareNumber = 512; },
                 [] {
                     EXPECT_EQ(GetFirmwareNumber(), 512);
                     EXPECT_EQ(GetFirmwareAbove500Flag(), 1);
                 },
                 {{0x01, 0x00}}});
    c.push_back({"PacketCount",
                 [](State& s) { s.systemVariables[192] = 0; },
                 [] {
                     EXPECT_EQ(ResetWifiPackageCount(), 1);
                     EXPECT_EQ(VerifyWifiPackageCount(), 0);
                 },
                 {V(192, 0), {'v', 192}}});
    // The count is read from the emulator's program buffer, which the setup gives four entries.
    c.push_back({"WCommands",
                 [](State& s) { s.programBuffer.resize(4); },
                 [] {
                     EXPECT_EQ(SendWCommand(2), 1);
                     EXPECT_EQ(ReadWCount(), 4);
                 },
                 {{'w', 2}, {'W', 0}}});
    // Variable 103 packs one value into each four bits, the first value lowest. 0x0321 gives 1, 2,
    // 3 and the count 3; writing {2, 10} gives 10 * 16 + 2 = 0xA2. A value of 11 is refused
    // although it would fit in four bits, and no frame is sent for it.
    c.push_back({"Var103Nibbles",
                 [](State& s) { s.systemVariables[103] = 0x0321; },
                 [] {
                     Firmware(358);
                     int32_t values[8] = {};
                     EXPECT_EQ(ReadVar103Nibbles(values), 3);
                     EXPECT_EQ(values[2], 3);
                     const int32_t next[2] = {2, 10};
                     EXPECT_EQ(WriteVar103Nibbles(2, next), 1);
                     const int32_t bad[2] = {2, 11};
                     EXPECT_EQ(WriteVar103Nibbles(2, bad), 0);
                 },
                 {{'v', 103}, V(103, 0xA2)}});
    return c;
}

enum class Transport { kUsb, kLan };

using Param = std::tuple<Transport, CommandCase>;

// Runs one row over one transport. Exactly one of m_printer and m_lan is set after a successful
// SetUp, and the helpers and the test use that to tell the transports apart.
class CommandRoundTrip : public zq::test::LanFixture, public ::testing::WithParamInterface<Param> {
protected:
    void SetUp() override {
        zq::test::LanFixture::SetUp();
        // An ASSERT that fails in the base class returns from that function alone, so without this
        // check the set-up would go on with a broken fixture.
        if (HasFatalFailure()) return;
        m_usb.Install();
        if (std::get<0>(GetParam()) == Transport::kUsb) {
            m_printer = m_usb.OpenPrinter();
            return;
        }
        // The decoder must be in place before StartAll, and the search must come before the
        // connection, which picks the printer by the serial number given here.
        m_lan = &AddPrinter(2, 700);
        m_lan->UseClassicDecoder(std::make_shared<zq::peers::ClassicDecoder>());
        StartAll();
        ASSERT_EQ(PrinterWIFI::instance()->SearchPrinters(1), 1);
        ASSERT_EQ(PrinterWIFI::instance()->ConnectPrinterWithSystemSN("700", m_socket), 0);
        // From here on the link commands use the network channel and this socket. The reply time
        // is kept at 3 so that a missing answer fails the case soon.
        SetWifiMode(1);
        SetWifiSockin(m_socket);
        SetWifiWaitTime(3);
    }
    void TearDown() override {
        WifiChannel().CloseSocket();
        // Besides dropping the socket, this clears a latched connection error, which would
        // otherwise make the next case fail.
        SetWifiSockin(-1);
        m_usb.Remove();
        zq::test::LanFixture::TearDown();
    }

    void WithState(const std::function<void(State&)>& f) {
        if (m_printer) m_printer->WithState(f);
        if (m_lan) m_lan->WithState(f);
    }

    // The requests the printer received, in order.
    std::vector<Bytes> Requests(size_t expected) {
        // Over USB the recorded frames are the requests themselves. Over the network the packets
        // arrive on another path, so the expected number is waited for first; a shortage is
        // reported here and again by the comparison of sizes.
        std::vector<Bytes> out;
        if (m_printer) return m_printer->Frames();
        EXPECT_TRUE(m_lan->WaitForCommandFrames(expected, std::chrono::seconds(3)));
        for (const auto& packet : m_lan->CommandFrames()) {
            const Bytes& b = packet.bytes;
            // Nine bytes stand in front of the request. Packets of type 0x2010 also carry four
            // bytes behind it, which have to be cut off before the comparison.
            if (packet.type == 0x2010)
                out.emplace_back(b.begin() + 9, b.end() - 4);
            else
                out.emplace_back(b.begin() + 9, b.end());
        }
        return out;
    }

    zq::test::UsbEnvironment m_usb;
    std::shared_ptr<zq::peers::EmulatedUsbPrinter> m_printer;
    zq::peers::PrinterEmulator* m_lan = nullptr;
    int m_socket = -1;
};

// The state is set before the call, since the checks inside the call depend on it. The sizes are
// then asserted, not just expected, because the loop uses the same index for both lists.
TEST_P(CommandRoundTrip, FramesMatchTheTables) {
    const CommandCase& c = std::get<1>(GetParam());
    WithState(c.setup);
    c.call();
    const std::vector<Bytes> got = Requests(c.frames.size());
    ASSERT_EQ(got.size(), c.frames.size());
    for (size_t i = 0; i < got.size(); ++i) {
        const Bytes& want = c.frames[i];
        if (m_printer) {
            EXPECT_EQ(got[i], want) << "frame " << i;
            continue;
        }
        // On the network a short command travels padded with zeros to 64 bytes.
        const bool program = want[0] == '/';
        // For example, {'v', 10} arrives as 64 bytes, while a program packet of 42 bytes stays at
        // 42. This must be an ASSERT: the next line takes want.size() bytes from the received
        // frame and would read past a shorter one.
        ASSERT_EQ(got[i].size(), program ? want.size() : std::max<size_t>(64, want.size())) << "frame " << i;
        EXPECT_EQ(Bytes(got[i].begin(), got[i].begin() + static_cast<long>(want.size())), want)
            << "frame " << i;
        // The padding must be zeros, so that no leftovers of an earlier command travel along.
        for (size_t k = want.size(); k < got[i].size(); ++k) EXPECT_EQ(got[i][k], 0) << "frame " << i;
    }
}

// gtest needs a distinct name of letters, digits and underscores for each parameter, so the case
// names have to be unique and free of spaces. A result looks like Usb_MotorJog.
std::string CaseName(const ::testing::TestParamInfo<Param>& info) {
    return std::string(std::get<0>(info.param) == Transport::kUsb ? "Usb_" : "Lan_") +
           std::get<1>(info.param).name;
}

// The information block and the status block have forms of their own on the network.
class NetworkRecords : public zq::test::LanFixture {
protected:
    void SetUp() override {
        zq::test::LanFixture::SetUp();
        if (HasFatalFailure()) return;
        m_printer = &AddPrinter(2, 700);
        m_printer->UseClassicDecoder(std::make_shared<zq::peers::ClassicDecoder>());
        StartAll();
        ASSERT_EQ(PrinterWIFI::instance()->SearchPrinters(1), 1);
        ASSERT_EQ(PrinterWIFI::instance()->ConnectPrinterWithSystemSN("700", m_socket), 0);
        SetWifiMode(1);
        SetWifiSockin(m_socket);
        SetWifiWaitTime(3);
    }
    void TearDown() override {
        WifiChannel().CloseSocket();
        SetWifiSockin(-1);
        SetWifiMode(0);
        // The mode, the socket and the link's other state outlive the fixture, so they are reset
        // before the emulated network goes down.
        ResetLinkState();
        zq::test::LanFixture::TearDown();
    }
    // Waits until frame i has arrived. If it does not come, an empty result makes the comparison
    // fail instead of an index past the end.
    Bytes Payload(size_t i) {
        EXPECT_TRUE(m_printer->WaitForCommandFrames(i + 1, std::chrono::seconds(3)));
        const auto frames = m_printer->CommandFrames();
        if (frames.size() <= i) return {};
        return Bytes(frames[i].bytes.begin() + 9, frames[i].bytes.end());
    }

    zq::peers::PrinterEmulator* m_printer = nullptr;
    int m_socket = -1;
};

// The type is stored low byte first: 0x27 * 256 + 0x15 = 10005. The emulator's firmware number 600
// is what sets the flag for versions above 500.
TEST_F(NetworkRecords, InformationBlockIsAskedWithR0) {
    m_printer->WithState([](State& s) {
        s.firmwareNumber = 600;
        s.informationBlock[4] = 0x15;  // system type 10005
        s.informationBlock[5] = 0x27;
        s.informationBlock[144] = 1;
    });
    PrinterInfo record;
    ASSERT_EQ(GetPrinterInfo(record), 1);
    EXPECT_EQ(record.m_nSystemType, 10005);
    EXPECT_EQ(record.m_nParamSetCount, 1);
    EXPECT_EQ(record.m_bFirmwareAbove500, 1);
    Bytes want = {'R', 0x00};
    want.resize(64, 0);
    // Index 1, because the call sends another request before it asks for the block.
    EXPECT_EQ(Payload(1), want);
}

// The bytes count up from 1, so a byte that is lost, moved or left at zero in the cleared
// structure shows up at its index.
TEST_F(NetworkRecords, StatusBlockComesWhole) {
    m_printer->WithState([](State& s) {
        for (size_t i = 0; i < s.statusBlock.size(); ++i) s.statusBlock[i] = static_cast<uint8_t>(i + 1);
    });
    PrinterStatusBlock block{};
    ASSERT_EQ(GetPrinterStatus(block), 1);
    const Bytes got(reinterpret_cast<uint8_t*>(&block), reinterpret_cast<uint8_t*>(&block) + 63);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], i + 1) << i;
    Bytes want = {'r', 0x01};
    want.resize(64, 0);
    EXPECT_EQ(Payload(0), want);
}

// Each row runs once per transport, so a new row in Cases() is tested on both without further
// code.
INSTANTIATE_TEST_SUITE_P(ClassicCommands, CommandRoundTrip,
                         ::testing::Combine(::testing::Values(Transport::kUsb, Transport::kLan),
                                            ::testing::ValuesIn(Cases())),
                         CaseName);

}  // namespace

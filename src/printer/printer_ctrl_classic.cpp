// The facade's operations on the classic printer commands: one link call each under the busy
// flag, a fixed failure code each.

#include <cstring>
#include <thread>

#include "common/log.h"
#include "common/text_conversions.h"
#include "model/printer_values.h"
#include "printer/link/firmware_update.h"
#include "printer/link/link_transport.h"
#include "printer/printer_ctrl.h"
#include "printer/printer_ctrl_wrap.h"
#include "toolpath/rom_program.h"

int PrinterCtrl::GetPrinterInfo(PrinterInfo& record) {
    if (!TryLock(L"GetPrinterInfo")) return ReportError(-2, L"GetPrinterInfo");
    const int answer = ::GetPrinterInfo(record);
    Unlock(L"GetPrinterInfo");
    if (answer != 1) return ReportCallFailure(answer == 0 ? -3117 : -3118, L"GetPrinterInfo");
    ClearReportedState(L"GetPrinterInfo");
    return 0;
}

int PrinterCtrl::SavePrinterInfoToSD(PrinterInfo& record) {
    if (!TryLock(L"SavePrinterInfoToSD")) return ReportError(-2, L"SavePrinterInfoToSD");
    const int answer = ::SavePrinterInfoToSD(record);
    std::this_thread::sleep_for(Timings().saveInfoPause);
    int result = -3120;
    if (answer == 1) result = PrinterValuesInUse().IsNewPrinter() ? Wendlo_ForceUpdatePrinterInfo() : 0;
    Unlock(L"SavePrinterInfoToSD");
    return result == 0 ? 0 : ReportError(result, L"SavePrinterInfoToSD");
}

int PrinterCtrl::SetOutPort(int port, int state) {
    return Wrap(L"SetOutPort", -3121, [&] { return ::SetOutPort(port, state); });
}

int PrinterCtrl::GetInPort(int port, int32_t& level) {
    return Wrap(L"GetInPort", -3122, [&] { return ::GetInPort(port, level); });
}

int PrinterCtrl::GetMotorPos(int axis, const PrinterInfo& record, double& position) {
    return Wrap(L"GetMotorPos", -3123, [&] { return ::GetMotorPos(axis, record, position); });
}

int PrinterCtrl::MotorJog(int axis, double distance, double speed) {
    return Wrap(L"MotorJog", -3124, [&] { return ::MotorJog(axis, distance, speed); });
}

int PrinterCtrl::MotorJogTo(int axis, double position, double speed) {
    return Wrap(L"MotorJogTo", -3125, [&] { return ::MotorJogTo(axis, position, speed); });
}

int PrinterCtrl::StopMotor(int axis) {
    return Wrap(L"StopMotor", -3126, [&] { return ::StopMotor(axis); });
}

int PrinterCtrl::StopAllMove() {
    const int stopped = Wrap(L"StopAllMove", -3128, [] { return ::StopAllMove(); });
    if (stopped != 0) return stopped;
    // The wait polls through IsSystemIdle, which takes the flag itself.
    const int waited = WaitForPrinterIdle(1);
    return waited == 0 ? 0 : ReportError(waited, L"StopAllMove");
}

int PrinterCtrl::SetZPrecision(int on) {
    return Wrap(L"SetZPrecision", -3151, [&] { return ::SetZPrecision(on); });
}

int PrinterCtrl::SupportNozzleUpDown(int on) {
    return Wrap(L"SupportNozzleUpDown", -3162, [&] { return ::SupportNozzleUpDown(on); });
}

int PrinterCtrl::StartResumeProgram() {
    return Wrap(L"StartResumeProgram", -3129, [] { return ::StartResumeProgram(); });
}

int PrinterCtrl::PauseProgram() {
    return Wrap(L"PauseProgram", -3130, [] { return ::PauseProgram(); });
}

int PrinterCtrl::StopProgram() {
    return Wrap(L"StopProgram", -3127, [] { return ::StopProgram(); });
}

int PrinterCtrl::IsRunningProgram(int32_t& yes) {
    return Wrap(L"IsRunningProgram", -3131, [&] { return ::IsRunningProgram(yes); });
}

int PrinterCtrl::IsPauseProgram(int32_t& yes) {
    return Wrap(L"IsPauseProgram", -3132, [&] { return ::IsPauseProgram(yes); });
}

int PrinterCtrl::ClearProgramBuf() {
    return Wrap(L"ClearProgramBuf", -3133, [] { return ::ClearProgramBuf(); });
}

int PrinterCtrl::LoadRomProg(int n) {
    return Wrap(L"LoadRomProg", -3134, [&] { return ::LoadRomProg(n); });
}

int PrinterCtrl::LoadRunRomProg(int n) {
    return Wrap(L"LoadRunRomProg", -3135, [&] { return ::LoadRunRomProg(n); });
}

int PrinterCtrl::GetRomProg(int n, ProgCmd (&table)[64]) {
    // A program of at least one record read to its end (or all 64 slots) counts as read.
    return Wrap(L"GetRomProg", -3114, [&] { return ::GetRomProg(n, table) > 0 ? 1 : 0; });
}

int PrinterCtrl::InitialPrinter() {
    CErrorCode::instance()->Clear();
    if (!TryLock(L"InitialPrinter")) return ReportError(-2, L"InitialPrinter");
    int result = CheckMaster(1000);
    if (result == 0) {
        const int answer = ::InitialPrinter();
        ReleaseMaster();
        result = answer == 1 ? 0 : -3102;
    }
    Unlock(L"InitialPrinter");
    return result == 0 ? 0 : ReportError(result, L"InitialPrinter");
}

int PrinterCtrl::GetStopLayer(int32_t& jobWord, int32_t& stopLayer) {
    int32_t answer = -1;
    const int locked = WrapQuiet(L"GetStopLayer", [&] { answer = ::GetStopLayer(jobWord); });
    if (locked != 0) return locked;
    if (answer < 0) return ReportError(-3168, L"GetStopLayer");
    stopLayer = answer;
    return 0;
}

int PrinterCtrl::ResumeStopedJob() {
    return Wrap(L"ResumeStopedJob", -3169, [] { return ::ResumeStopedJob(); });
}

int PrinterCtrl::PlatformHeat(int level) {
    return Wrap(L"PlatformHeat", -3136, [&] { return ::PlatformHeat(level); });
}

int PrinterCtrl::ExtrudeMaterial(int nozzle, int temperature) {
    return Wrap(L"ExtrudeMaterial", -3137, [&] { return ::ExtrudeMaterial(nozzle, temperature); });
}

int PrinterCtrl::WithdrawMaterial(int nozzle, int temperature) {
    return Wrap(L"WithdrawMaterial", -3138, [&] { return ::WithdrawMaterial(nozzle, temperature); });
}

int PrinterCtrl::GetHeaterStatus(int heater, int32_t& state) {
    return Wrap(L"GetHeaterStatus", -3139, [&] { return ::GetHeaterStatus(heater, state); });
}

int PrinterCtrl::SetHeaterStatus(int heater, int32_t state) {
    return Wrap(L"SetHeaterStatus", -3140, [&] { return ::SetHeaterStatus(heater, state); });
}

int PrinterCtrl::GetTemperature(int sensor, float& value) {
    return Wrap(L"GetTemperature", -3141, [&] { return ::GetTemperature(sensor, value); });
}

int PrinterCtrl::SetTemperature(int heater, int value) {
    return Wrap(L"SetTemperature", -3142, [&] { return ::SetTemperature(heater, value); });
}

int PrinterCtrl::GetCurMaterialOnPrinter(uint8_t (&record)[kCartridgeRecordSize], int& amount) {
    return WrapQuiet(L"GetCurMaterialOnPrinter", [&] { amount = ::GetCurMaterialOnPrinter(record); });
}

int PrinterCtrl::SetCartridgeInfo(int32_t index, uint8_t b, uint8_t c, int temperature, uint8_t density,
                                  int32_t weight) {
    return Wrap(L"SetCartridgeInfo", -3152,
                [&] { return ::SetCartridgeInfo(index, b, c, temperature, density, weight); });
}

int PrinterCtrl::GetMatChecker1Status() {
    if (!TryLock(L"GetMatChecker1Status")) return ReportError(-2, L"GetMatChecker1Status");
    const int answer = ::GetMatChecker1Status();
    Unlock(L"GetMatChecker1Status");
    if (answer == 1) return 0;
    return ReportError(answer == 2 ? -3177 : -3176, L"GetMatChecker1Status");
}

int PrinterCtrl::GetPrinterStatus(PrinterStatusBlock& block) {
    return Wrap(L"GetPrinterStatus", -3153, [&] { return ::GetPrinterStatus(block); });
}

int PrinterCtrl::GetPrinterStatus_Int(int32_t& status) {
    if (!TryLock(L"GetPrinterStatus_Int")) return ReportError(-2, L"GetPrinterStatus_Int");
    const int answer = ::GetPrinterStatus_Int(status);
    Unlock(L"GetPrinterStatus_Int");
    // Logged under the name of the status block read.
    if (answer != 1) return ReportCallFailure(-3147, L"GetPrinterStatus");
    ClearReportedState(L"GetPrinterStatus");
    return 0;
}

int PrinterCtrl::SetPrinterStatus(int32_t status) {
    return Wrap(L"SetPrinterStatus", -3148, [&] { return ::SetPrinterStatus(status); });
}

int PrinterCtrl::GetCurLayer(int32_t& layer) {
    return Wrap(L"GetCurLayer", -3143, [&] { return ::GetCurLayer(layer); });
}

int PrinterCtrl::GetCurHeight(float& height) {
    return Wrap(L"GetCurHeight", -3144, [&] { return ::GetCurHeight(height); });
}

int PrinterCtrl::GetTimeRemaining(int32_t& seconds) {
    return Wrap(L"GetTimeRemaining", -3145, [&] { return ::GetTimeRemaining(seconds); });
}

int PrinterCtrl::GetFinishedPrecent(int32_t& percent) {
    return Wrap(L"GetFinishedPrecent", -3146, [&] { return ::GetFinishedPrecent(percent); });
}

int PrinterCtrl::GetTotalPrintTime(int32_t& seconds) {
    int32_t answer = -1;
    const int locked = WrapQuiet(L"GetTotalPrintTime", [&] { answer = ::GetTotalPrintTime(); });
    if (locked != 0) return locked;
    if (answer < 0) return ReportError(-3170, L"GetTotalPrintTime");
    seconds = answer;
    return 0;
}

int PrinterCtrl::SetLedFreq(double frequency) {
    return Wrap(L"SetLedFreq", -3150, [&] { return ::SetLedFreq(frequency); });
}

int PrinterCtrl::UseSDProgramBuf(int block, int value) {
    return Wrap(L"UseSDProgramBuf", -3149, [&] { return ::UseSDProgramBuf(block, value); });
}

int PrinterCtrl::ReadCMDFromSD() {
    return Wrap(L"ReadCMDFromSD", -3150, [] { return ::ReadCMDFromSD(); });
}

int PrinterCtrl::ReadSDBlock(int block, int length, uint8_t* out) {
    return Wrap(L"ReadSDBlock", -3164, [&] { return ::ReadSDBlock(block, length, out); });
}

int PrinterCtrl::WriteSDBlock(int block, int length, const uint8_t* data) {
    return Wrap(L"WriteSDBlock", -3165, [&] { return ::WriteSDBlock(block, length, data); });
}

int PrinterCtrl::GetUSBPrinterList(int maximum, char (*names)[32], char (*serials)[32], int32_t* types,
                                   int& count) {
    return WrapQuiet(L"GetUSBPrinterList",
                     [&] { count = ::GetUSBPrinterList(maximum, names, serials, types); });
}

int PrinterCtrl::GetUSBPrinterList_Info(int maximum, PrinterInfo* records, int& count) {
    const int locked =
        WrapQuiet(L"GetUSBPrinterList_Info", [&] { count = ::GetUSBPrinterList_Info(maximum, records); });
    if (locked != 0) return locked;
    return count <= 0 ? kQuietResult : 0;
}

int PrinterCtrl::ConnectUSBPrinter(const std::string& serial) {
    if (!TryLock(L"ConnectUSBPrinter"))
        return ReportError(-2, Utf8ToWString(serial.c_str()), L"ConnectUSBPrinter");
    const int answer = ::ConnectUSBPrinter(serial.c_str());
    Unlock(L"ConnectUSBPrinter");
    if (answer != 1) return ReportError(-3154, Utf8ToWString(serial.c_str()), L"ConnectUSBPrinter");
    WriteLogFormat("ConnectUSBPrinter %s OK \r\n", serial.c_str());
    return 0;
}

int PrinterCtrl::GetCurPrinterSN(char (&serial)[kUsbSerialFieldSize]) {
    return Wrap(L"GetCurPrinterSN", -3160, [&] { return ::GetCurPrinterSN(serial); });
}

int PrinterCtrl::SetWifiMode(int mode) {
    ::SetWifiMode(mode);
    return 0;
}

int PrinterCtrl::SetWifiWaitTime(int seconds) {
    return WrapQuiet(L"SetWifiWaitTime", [&] { ::SetWifiWaitTime(seconds); });
}

int PrinterCtrl::SetWifiSockin(int socket) {
    return WrapQuiet(L"SetWifiSockin", [&] { ::SetWifiSockin(socket); });
}

int PrinterCtrl::GetWifiSockin(int& socket) {
    return WrapQuiet(L"GetWifiSockin", [&] { socket = ::GetWifiSockin(); });
}

int PrinterCtrl::ResetWifiPackageCount() {
    return Wrap(L"ResetWifiPackageCount", -3161, [] { return ::ResetWifiPackageCount(); });
}

int PrinterCtrl::VerifyWifiPackageCount(int& difference) {
    return WrapQuiet(L"VerifyWifiPackageCount", [&] { difference = ::VerifyWifiPackageCount(); });
}

int PrinterCtrl::SearchAP(char (&names)[kAccessPointSlots][32], int& count) {
    return WrapQuiet(L"SearchAP", [&] { count = ::SearchAP(names); });
}

int PrinterCtrl::SetWifiAccessMode(int mode, int value, const uint8_t* a, const uint8_t* b,
                                   const uint8_t* c) {
    return Wrap(L"SetWifiAccessMode", -3156, [&] { return ::SetWifiAccessMode(mode, value, a, b, c); });
}

int PrinterCtrl::GetWifiAccessMode(int& mode, int& value, uint8_t* a, uint8_t* b, uint8_t* c) {
    return Wrap(L"GetWifiAccessMode", -3157, [&] { return ::GetWifiAccessMode(mode, value, a, b, c); });
}

int PrinterCtrl::ConnectAP(const std::string& ssid, const std::string& password, int value, int skipAddress,
                           const uint8_t* address24) {
    return Wrap(L"ConnectAP", -3158,
                [&] { return ::ConnectAP(ssid.c_str(), password.c_str(), value, skipAddress, address24); });
}

int PrinterCtrl::GetWifiConnectStatus(uint8_t* record64) {
    return Wrap(L"GetWifiConnectStatus", -3159, [&] { return ::GetWifiConnectStatus(record64); });
}

int PrinterCtrl::SetSystemVar(int n, int32_t value) {
    return Wrap(L"SetSystemVar", -3166, [&] { return ::SetSystemVar(n, value); });
}

int PrinterCtrl::GetSystemFuncs(int32_t& bits) {
    return WrapQuiet(L"GetSystemFuncs", [&] { bits = ::GetSystemFuncs(); });
}

int PrinterCtrl::SetSystemFuncs(int32_t bits, int on) {
    // The link answers the printer's new function bits; 0 is its failure.
    return Wrap(L"SetSystemFuncs", -3171, [&] { return ::SetSystemFuncs(bits, on) != 0 ? 1 : 0; });
}

int PrinterCtrl::UpdateROM(const std::string& path, const std::function<void(int percent)>& progress) {
    if (!TryLock(L"UpdateROM")) return ReportError(-2, L"UpdateROM");
    const int answer = ::UpdateROM(path, progress);
    Unlock(L"UpdateROM");
    if (answer == 1) return 0;
    return ReportError(answer == -1 ? -3301 : (answer == -2 ? -3303 : -3300), L"UpdateROM");
}

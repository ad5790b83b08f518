#include "printer/printer_link_calls.h"

#include "printer/link/link_commands.h"
#include "printer/link/link_transport.h"
#include "printer/printer_records.h"
#include "toolpath/printer_info.h"
#include "toolpath/printer_link.h"

namespace {

class LinkCommands final : public PrinterLink {
public:
    int SendRawCmd(const uint8_t* request, uint8_t* reply, int requestLength, int& replyLength) override {
        return ::SendRawCmd(request, reply, requestLength, replyLength);
    }
    int GetWifiMode() override { return ::GetWifiMode(); }
    void SetWifiWaitTime(int seconds) override { ::SetWifiWaitTime(seconds); }
    int ResetWifiPackageCount() override { return ::ResetWifiPackageCount(); }
    int ConnectUSBPrinter(const char* serial) override { return ::ConnectUSBPrinter(serial); }
    int GetSystemVar(int n, int32_t& value) override { return ::GetSystemVar(n, value); }
    int SetSystemVar(int n, int32_t value) override { return ::SetSystemVar(n, value); }
    int IsSystemIdle(int32_t& yes) override { return ::IsSystemIdle(yes); }
    int GetPrinterStatus_Int(int32_t& status) override { return ::GetPrinterStatus_Int(status); }
    int SetPrinterStatus(int32_t status) override { return ::SetPrinterStatus(status); }
    int GetMotorPos(int axis, const PrinterInfo& record, double& position) override {
        return ::GetMotorPos(axis, record, position);
    }
    int StopAllMove() override { return ::StopAllMove(); }
    int ClearProgramBuf() override { return ::ClearProgramBuf(); }
    int UseSDProgramBuf(int block, int value) override { return ::UseSDProgramBuf(block, value); }
    int StartResumeProgram() override { return ::StartResumeProgram(); }
    int LoadRomProg(int n) override { return ::LoadRomProg(n); }
    int LoadRunRomProg(int n) override { return ::LoadRunRomProg(n); }
    int ReadSDBlock(int block, int length, uint8_t* out) override {
        return ::ReadSDBlock(block, length, out);
    }
    int WriteSDBlock(int block, int length, const uint8_t* data) override {
        return ::WriteSDBlock(block, length, data);
    }
    int SetTemperature(int heater, int value) override { return ::SetTemperature(heater, value); }
    int SetLedFreq(double frequency) override { return ::SetLedFreq(frequency); }
    int SavePrinterInfoToSD(PrinterInfo& record) override { return ::SavePrinterInfoToSD(record); }
};

constinit LinkCommands g_link;

}  // namespace

void InstallPrinterLink() {
    SetPrinterLink(&g_link);
}

#include "toolpath/printer_link.h"

#include <atomic>

namespace {

// No printer link: nothing is sent and every call fails.
class NoPrinterLink final : public PrinterLink {
public:
    int SendRawCmd(const uint8_t*, uint8_t*, int, int& replyLength) override {
        replyLength = 0;
        return 0;
    }
    int GetWifiMode() override { return 0; }
    void SetWifiWaitTime(int) override {}
    int ResetWifiPackageCount() override { return 0; }
    int ConnectUSBPrinter(const char*) override { return 0; }
    int GetSystemVar(int, int32_t&) override { return 0; }
    int SetSystemVar(int, int32_t) override { return 0; }
    int IsSystemIdle(int32_t&) override { return 0; }
    int GetPrinterStatus_Int(int32_t&) override { return 0; }
    int SetPrinterStatus(int32_t) override { return 0; }
    int GetMotorPos(int, const PrinterInfo&, double&) override { return 0; }
    int StopAllMove() override { return 0; }
    int ClearProgramBuf() override { return 0; }
    int UseSDProgramBuf(int, int) override { return 0; }
    int StartResumeProgram() override { return 0; }
    int LoadRomProg(int) override { return 0; }
    int LoadRunRomProg(int) override { return 0; }
    int ReadSDBlock(int, int, uint8_t*) override { return 0; }
    int WriteSDBlock(int, int, const uint8_t*) override { return 0; }
    int SetTemperature(int, int) override { return 0; }
    int SetLedFreq(double) override { return 0; }
    int SavePrinterInfoToSD(PrinterInfo&) override { return 0; }
};

constinit NoPrinterLink g_noLink;
// Constant-initialised: a link installed while the program's statics are set up stays.
constinit std::atomic<PrinterLink*> g_link{nullptr};

}  // namespace

PrinterLink& ActivePrinterLink() {
    PrinterLink* link = g_link.load(std::memory_order_acquire);
    return link != nullptr ? *link : g_noLink;
}

PrinterLink* SetPrinterLink(PrinterLink* link) {
    return g_link.exchange(link, std::memory_order_acq_rel);
}

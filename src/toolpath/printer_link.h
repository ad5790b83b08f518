#pragma once
// The printer link as the senders, the direct print and the G-code run use it: the classic
// commands they send, with the link's own names and results (1 done, 0 failed unless the
// printer link says otherwise). The printer folder implements it over printer/link/ and
// installs it when the program starts; until a link is installed every call fails without
// sending anything.

#include <cstdint>

struct PrinterInfo;

class PrinterLink {
public:
    virtual ~PrinterLink() = default;

    virtual int SendRawCmd(const uint8_t* request, uint8_t* reply, int requestLength, int& replyLength) = 0;
    // 0 USB, else the network command channel.
    virtual int GetWifiMode() = 0;
    virtual void SetWifiWaitTime(int seconds) = 0;
    virtual int ResetWifiPackageCount() = 0;
    virtual int ConnectUSBPrinter(const char* serial) = 0;

    virtual int GetSystemVar(int n, int32_t& value) = 0;
    virtual int SetSystemVar(int n, int32_t value) = 0;
    virtual int IsSystemIdle(int32_t& yes) = 0;
    virtual int GetPrinterStatus_Int(int32_t& status) = 0;
    virtual int SetPrinterStatus(int32_t status) = 0;
    virtual int GetMotorPos(int axis, const PrinterInfo& record, double& position) = 0;
    virtual int StopAllMove() = 0;

    virtual int ClearProgramBuf() = 0;
    virtual int UseSDProgramBuf(int block, int value) = 0;
    virtual int StartResumeProgram() = 0;
    virtual int LoadRomProg(int n) = 0;
    virtual int LoadRunRomProg(int n) = 0;
    virtual int ReadSDBlock(int block, int length, uint8_t* out) = 0;
    virtual int WriteSDBlock(int block, int length, const uint8_t* data) = 0;

    virtual int SetTemperature(int heater, int value) = 0;
    virtual int SetLedFreq(double frequency) = 0;
    // Writes the record's changeable blocks to the printer.
    virtual int SavePrinterInfoToSD(PrinterInfo& record) = 0;
};

// No printer link: nothing is sent and every call fails (a reply length becomes 0). Until a
// link is installed the calls go here; test links derive from it and answer what they need.
class NoPrinterLink : public PrinterLink {
public:
    int SendRawCmd(const uint8_t* request, uint8_t* reply, int requestLength, int& replyLength) override;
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

// The installed link, or the stand-in that fails every call.
PrinterLink& ActivePrinterLink();
// Null puts the stand-in back; returns the link installed before. The link is not owned and
// must outlive its use.
PrinterLink* SetPrinterLink(PrinterLink* link);

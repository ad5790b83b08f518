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

// The installed link, or the stand-in that fails every call.
PrinterLink& ActivePrinterLink();
// Null puts the stand-in back; returns the link installed before. The link is not owned and
// must outlive its use.
PrinterLink* SetPrinterLink(PrinterLink* link);

#pragma once
// The printer's classic commands, one function each, built on the link exchange. Results are
// 1 done and 0 failed unless the comment says otherwise; out-values carry no meaning after a
// failure. Functions that need firmware 351 answer their "not supported" value without
// sending anything.

#include <cstdint>
#include <list>
#include <string>

#include "printer/link/mac_usb.h"
#include "toolpath/prog_cmd.h"

struct PrinterInfo;

inline constexpr int kMaxProgCmdsInPacket = 70;
inline constexpr int kVerifyBlockRecords = 17500;
inline constexpr int kAccessPointEntrySize = 42;
inline constexpr int kAccessPointTableSize = 30;
inline constexpr int kAccessPointSlots = 10;

// Firmware number, 0 on failure; stale replies of earlier commands are read past.
int32_t GetFirmwareNumber();

int GetSystemVar(int n, int32_t& value);
int SetSystemVar(int n, int32_t value);
int SetOutPort(int port, int state);
int GetInPort(int port, int32_t& level);
// Raw position divided by the record's steps per unit of the axis (axes 0 to 3).
int GetMotorPos(int axis, const PrinterInfo& record, double& position);
int GetMotorSteps(int axis, int32_t& steps);
int MotorJog(int axis, double distance, double speed);
int MotorJogTo(int axis, double position, double speed);
int StopProgram();
int StopMotor(int axis);
int StopAllMove();
int StartResumeProgram();
int PauseProgram();
int ClearProgramBuf();
int IsRunningProgram(int32_t& yes);
int IsSystemIdle(int32_t& yes);
int IsPauseProgram(int32_t& yes);
int LoadRomProg(int n);
int LoadRunRomProg(int n);
int InitialPrinter();
int UseSDProgramBuf(int block, int value);
int ReadCMDFromSD();
int PlatformHeat(int level);
int SetTemperature(int heater, int value);
int GetTemperature(int heater, float& value);
int GetHeaterStatus(int heater, int32_t& state);
int SetHeaterStatus(int heater, int32_t state);
int ExtrudeMaterial(int nozzle, int temperature);
int WithdrawMaterial(int nozzle, int temperature);
int GetCurLayer(int32_t& layer);
int GetCurHeight(float& height);
int GetTimeRemaining(int32_t& seconds);
int GetFinishedPrecent(int32_t& percent);
int GetPrinterStatus_Int(int32_t& status);
int SetPrinterStatus(int32_t status);
int SetLedFreq(double frequency);
int SetZPrecision(int on);
int SupportNozzleUpDown(int on);
// The first reply byte; -1 below firmware 351; 0 when the exchange fails.
int SetCartridgeInfo(int32_t index, uint8_t b, uint8_t c, int temperature, uint8_t density, int32_t weight);
// The stop layer, -1 on failure or old firmware; jobWord gets the job word.
int32_t GetStopLayer(int32_t& jobWord);
int ResumeStopedJob();
int32_t GetTotalPrintTime();
int32_t GetSystemFuncs();
int32_t SetSystemFuncs(int32_t bits, int on);
int32_t GetSystemFuncs2();
int32_t SetSystemFuncs2(int32_t bits, int on);
// 2 no checker fitted; 1 the checker's input reads '0'; else 0.
int GetMatChecker1Status();
int ReadSDBlock(int block, int length, uint8_t* out);
int WriteSDBlock(int block, int length, const uint8_t* data);
int ClearDataBlocks();
// Sends at most 70 records after '/' (no reply) and empties the list.
int SendProgCmds(std::list<ProgCmd>& records);
int SaveProgramBuftoSDBlock(int slot, int count, uint32_t block);
int SendVerifyBlocks(int slot, const ProgCmd* records);
int SendProgramToSD(int slot, std::list<ProgCmd>& records, bool padLast, int& percent);
int DrainReplies(int count);
int ReadVar103Nibbles(int32_t (&values)[8]);
int WriteVar103Nibbles(int count, const int32_t* values);
int SendWCommand(int n);
int32_t ReadWCount();
int UsbWriteRaw(const uint8_t* data, int length);
int UsbReadRaw(uint8_t* out, int length);
// Treats the buffer as 16-bit text and rewrites it in place as UTF-8, cut to length bytes.
void ConvertBufferToUtf8(uint8_t* buffer, int length);

int GetCurPrinterSN(char (&serial)[kUsbSerialFieldSize]);
// Opens each USB printer in turn and reads its record; the printer that was open is opened
// again. The count of printers found.
int GetUSBPrinterList(int maximum, char (*names)[32], char (*serials)[32], int32_t* types);
int GetUSBPrinterList_Info(int maximum, PrinterInfo* records);
int ConnectUSBPrinter(const char* serial);

// The printer's Wi-Fi module, always over USB.
int ScanAP(uint8_t (&table)[kAccessPointTableSize][kAccessPointEntrySize]);
int SearchAP(char (&slots)[kAccessPointSlots][32]);
int SetWifiAccessBlock(const uint8_t* block25);
int SetWifiAccessMode(int mode, int value, const uint8_t* a, const uint8_t* b, const uint8_t* c);
int GetWifiAccessMode(int& mode, int& value, uint8_t* a, uint8_t* b, uint8_t* c);
// SSID and password are cut to the 32 bytes of their fields.
int ConnectAP(const char* ssid, const char* password, int value, int skipAddress, const uint8_t* address24);
int GetWifiConnectStatus(uint8_t* record58);

// A printer-list interface of the link that nothing in the program creates.
class CInterComm {
public:
    virtual ~CInterComm() = default;
    virtual int Init() { return 0; }
    virtual int GetPrinterList(int maximum, char (*names)[32], char (*serials)[32], int32_t* types) {
        return GetUSBPrinterList(maximum, names, serials, types);
    }
};

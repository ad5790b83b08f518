#pragma once
// Moving program records to an older printer, the last step from sliced layers to a running
// print: either as a flow-controlled command stream into the printer's program buffer
// (firmware below 347) or as SD-card blocks, 17,500 records per verified buffer, saved in
// groups of 350 records (14 blocks each) that the printer counts in system variable 193.
//
// Results are 1 done and 0 failed. Everything runs on the caller's thread; the process-wide
// values below are shared by one send at a time (the printer facade's busy flag serialises
// the callers).

#include <chrono>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <string>

#include "toolpath/prog_cmd.h"

class CPrintJob;
struct DirectPrintProgress;

// Records travel in order; a deque takes millions of them without copying on growth and
// gives them up from the front.
using ProgCmdList = std::deque<ProgCmd>;

inline constexpr int kSdBufferRecords = 17500;
inline constexpr int kSdGroups = 50;
inline constexpr int kSdGroupRecords = 350;
inline constexpr int kSdPacketRecords = 70;
inline constexpr int kSdBlocksPerGroup = 14;
inline constexpr int kStreamWindowRecords = 72;
inline constexpr int kJobInfoSize = 60;
inline constexpr int kJobRecordSize = 32;

// Waits of the senders and the direct print; tests shorten them.
struct DirectPrintTimings {
    std::chrono::milliseconds nudgePause{200};      // a full window let through one record
    std::chrono::milliseconds bufferPause{10};      // before each SD buffer
    std::chrono::milliseconds verifyPause{100};     // USB: before the saved-group count is read
    std::chrono::milliseconds reconnectPoll{1000};  // Wi-Fi reconnection: the user's answer
    std::chrono::milliseconds finishPause{500};     // FinishDirectPrint, before stopping
    std::chrono::milliseconds idlePoll{100};        // idle and status polls
    std::chrono::milliseconds promptPoll{10};       // the user's answer to a material prompt
    std::chrono::milliseconds keepAlive{6000};      // first pass: an idle poll this often
    std::chrono::milliseconds storePause{100};      // after a stored program, before the restart
    std::chrono::milliseconds startPause{1000};     // G-code program: before it starts
    // Local time of the job-information block.
    std::function<std::time_t()> wallClock = [] { return std::time(nullptr); };
};
DirectPrintTimings GetDirectPrintTimings();
void SetDirectPrintTimings(const DirectPrintTimings& timings);

// Process-wide state of the senders.
extern int32_t JobSlot;                      // SD job slot [9]
extern uint8_t JobInfoHeader[kJobInfoSize];  // prepared by SetPrintJobHeader
extern int32_t SdBlockBase;                  // first block of the current buffer
extern int32_t SdBlockNext;                  // block of the next group
extern int32_t OnePacketForm;                // 1: one '/' packet per list; 0: 64-byte packets of 3
extern int32_t StreamNudge;                  // one record through a full window
extern int32_t NewFirmwareMode;              // direct print: firmware 347 or later
extern int32_t EndProgram6;                  // direct print: stored program 6 at the end
extern std::string ReconnectSerial;          // USB printer to reopen during SD sending
extern DirectPrintProgress* ReconnectState;  // prompt word shared during a Wi-Fi reconnection
// Back to the start values (a new session; tests).
void ResetBlockSendState();

// Sleeps on the application's exit semaphore: true when the program is exiting (the signal
// is passed on to the other waiters).
bool WaitOrAppExit(std::chrono::milliseconds wait);

// The whole list as '/' packets, then empties it; an empty list is 1 at once. A list the
// packet's count byte cannot name (above 255) is refused.
int SendProgCmdPacket(ProgCmdList& list);
// Takes records from the front of the source as far as the printer has room.
int SendProgCmdWindow(ProgCmdList& source);
// The command stream: windows until the list is empty or total / 10 + 1000 rounds are used.
int SendProgCmdList(ProgCmdList& list, int* percent);
// Stores one buffer of kSdBufferRecords records on the SD card and checks the group count.
int SendVerifyBlocks(const ProgCmd* buffer);
// The SD form; records beyond the last full buffer are sent only with sendPartial.
int SendCmdbyNewWifiMode(ProgCmdList& list, int sendPartial, int* percent);
// A job's records (its buffer in list mode) by the form its firmware takes.
int SendJobCmdbyNewWifiMode(CPrintJob& job, int firmware, int* percent);
void SetPrintJobHeader(int slot, const uint8_t* record, int quality, double layerThickness);
// 1 when the slot holds a complete job.
int GetPrintJobInfo(int slot, uint8_t* block);
// Duration, material and the local time into the block, then written to the job slot.
void WriteJobInfoBlock(uint8_t* block, double seconds, double material);
// Stops a direct print and runs stored program 4.
void FinishDirectPrint(int mode);

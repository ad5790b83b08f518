#include "toolpath/block_send.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "common/le_codec.h"
#include "common/process_semaphores.h"
#include "common/sync_helpers.h"
#include "toolpath/direct_print.h"
#include "toolpath/print_job.h"
#include "toolpath/printer_link.h"

using namespace zq::le;

int32_t JobSlot = 9;
uint8_t JobInfoHeader[kJobInfoSize] = {};
int32_t SdBlockBase = 0;
int32_t SdBlockNext = 0;
int32_t OnePacketForm = 0;
int32_t StreamNudge = 0;
int32_t NewFirmwareMode = 0;
int32_t EndProgram6 = 0;
std::string ReconnectSerial;
DirectPrintProgress* ReconnectState = nullptr;

namespace {

constexpr int kPacketSize = 64;
constexpr int kRecordsPerSmallPacket = 3;
constexpr int kSavedGroupsVariable = 193;
constexpr int kBufferTries = 10;

std::mutex g_timingsMutex;
DirectPrintTimings g_timings;

void Pause(std::chrono::milliseconds DirectPrintTimings::*which) {
    std::this_thread::sleep_for(GetDirectPrintTimings().*which);
}

// Packet bytes without a reply; the link offers its 2048-byte reply buffer.
int SendPacketBytes(const std::vector<uint8_t>& bytes) {
    int replyLength = 2048;
    return ActivePrinterLink().SendRawCmd(bytes.data(), nullptr, static_cast<int>(bytes.size()), replyLength);
}

int SaveGroup() {
    uint8_t request[7] = {'c', static_cast<uint8_t>(JobSlot), kSdBlocksPerGroup};
    PutU32(request + 3, static_cast<uint32_t>(SdBlockNext));
    int replyLength = 2048;
    return ActivePrinterLink().SendRawCmd(request, nullptr, 7, replyLength);
}

// A record of the given code, every other word zero.
ProgCmd Plain(int code) {
    ProgCmd cmd;
    cmd.m_nCode = code;
    return cmd;
}

// The Wi-Fi link is lost: the user interface reconnects while the state word reads 4.
// False when the user cancelled or the program is exiting.
bool AwaitReconnection() {
    DirectPrintProgress* state = ReconnectState;
    if (state == nullptr) return false;
    state->prompt.store(4);
    while (state->prompt.load() == 4)
        if (WaitOrAppExit(GetDirectPrintTimings().reconnectPoll)) return false;
    return state->cancel.load() == 0;
}

}  // namespace

DirectPrintTimings GetDirectPrintTimings() {
    std::lock_guard<std::mutex> lock(g_timingsMutex);
    return g_timings;
}

void SetDirectPrintTimings(const DirectPrintTimings& timings) {
    std::lock_guard<std::mutex> lock(g_timingsMutex);
    g_timings = timings;
}

void ResetBlockSendState() {
    JobSlot = 9;
    std::memset(JobInfoHeader, 0, sizeof JobInfoHeader);
    SdBlockBase = SdBlockNext = 0;
    OnePacketForm = StreamNudge = NewFirmwareMode = EndProgram6 = 0;
    ReconnectSerial.clear();
    ReconnectState = nullptr;
}

bool WaitOrAppExit(std::chrono::milliseconds wait) {
    SemaphoreHandle exit = ProcessSemaphores[AppExitSemaphore];
    if (WaitSemaphore(exit, static_cast<uint32_t>(wait.count())) != 0) return false;
    SignalSemaphore(exit);
    return true;
}

int SendProgCmdPacket(ProgCmdList& list) {
    if (list.empty()) return 1;
    if (list.size() > 255) return 0;
    std::vector<uint8_t> bytes;
    if (OnePacketForm != 0) {
        bytes.resize(2 + kProgCmdSize * list.size());
        bytes[0] = '/';
        bytes[1] = static_cast<uint8_t>(list.size());
        for (size_t i = 0; i < list.size(); ++i) list[i].ToBytes(bytes.data() + 2 + kProgCmdSize * i);
    } else {
        const size_t groups = (list.size() + kRecordsPerSmallPacket - 1) / kRecordsPerSmallPacket;
        const size_t last = list.size() - (groups - 1) * kRecordsPerSmallPacket;
        // The padding of a full packet carries no value.
        bytes.assign(kPacketSize * (groups - 1) + 2 + kProgCmdSize * last, 0);
        for (size_t g = 0; g < groups; ++g) {
            uint8_t* packet = bytes.data() + kPacketSize * g;
            const size_t first = g * kRecordsPerSmallPacket;
            const size_t count = std::min<size_t>(kRecordsPerSmallPacket, list.size() - first);
            packet[0] = '/';
            packet[1] = static_cast<uint8_t>(count);
            for (size_t k = 0; k < count; ++k) list[first + k].ToBytes(packet + 2 + kProgCmdSize * k);
        }
    }
    list.clear();
    return SendPacketBytes(bytes);
}

int SendProgCmdWindow(ProgCmdList& source) {
    int32_t free = kStreamWindowRecords;
    if (ActivePrinterLink().GetWifiMode() == 0) {
        const uint8_t request = 'F';
        uint8_t reply[64] = {};
        int length = 4;
        if (ActivePrinterLink().SendRawCmd(&request, reply, 1, length) != 1) return 0;
        free = GetI32(reply);
    }
    if (free == 0 && StreamNudge != 0) {
        free = 1;
        StreamNudge = 0;
        Pause(&DirectPrintTimings::nudgePause);
    }
    ProgCmdList collected;
    while (free > 0 && !source.empty()) {
        const ProgCmd& front = source.front();
        if (front.m_nCode == ProgCmd::kRunStoredProgram) {
            if (SendProgCmdPacket(collected) != 1) return 0;
            // The stored program needs room for all its records.
            if (free >= 64) {
                if (ActivePrinterLink().LoadRomProg(front.GetInt(1)) == 0) return 0;
                source.pop_front();
            }
            break;
        }
        collected.push_back(front);
        source.pop_front();
        if (collected.size() == kStreamWindowRecords && SendProgCmdPacket(collected) != 1) return 0;
        --free;
    }
    return SendProgCmdPacket(collected) == 1 ? 1 : 0;
}

int SendProgCmdList(ProgCmdList& list, int* percent) {
    if (list.empty()) return 1;
    const size_t total = list.size();
    const size_t limit = total / 10 + 1000;
    for (size_t round = 0; !list.empty(); ++round) {
        const int sent = SendProgCmdWindow(list);
        if (round > limit || sent != 1) return 0;
        StreamNudge = round % 100 == 0 ? 1 : 0;
        // A monitor thread reads the percentage while the send runs.
        if (percent != nullptr)
            std::atomic_ref<int>(*percent).store(static_cast<int>((total - list.size()) * 100 / total),
                                                 std::memory_order_relaxed);
    }
    return 1;
}

int SendVerifyBlocks(const ProgCmd* buffer) {
    ActivePrinterLink().SetSystemVar(kSavedGroupsVariable, 0);
    SdBlockNext = SdBlockBase;
    for (int group = 0; group < kSdGroups; ++group) {
        for (int packet = 0; packet < kSdGroupRecords / kSdPacketRecords; ++packet) {
            const ProgCmd* first = buffer + group * kSdGroupRecords + packet * kSdPacketRecords;
            ProgCmdList list(first, first + kSdPacketRecords);
            if (SendProgCmdPacket(list) != 1) {
                std::printf(" ******* Slice Error: Can't SendProgCmds in SendVerifyBlocks()\n");
                return 0;
            }
        }
        if (SaveGroup() != 1) {
            std::printf(" ******* Slice Error: Can't SaveProgramBuftoSDBlock(), Block: %d  ********* \n",
                        SdBlockNext);
            return 0;
        }
        SdBlockNext += kSdBlocksPerGroup;
    }
    if (ActivePrinterLink().GetWifiMode() == 0) Pause(&DirectPrintTimings::verifyPause);
    int32_t saved = -1;
    if (ActivePrinterLink().GetSystemVar(kSavedGroupsVariable, saved) != 1) saved = -1;
    if (saved == kSdGroups) {
        SdBlockBase = SdBlockNext;
        return 1;
    }
    std::printf(" ******\n* ******* Slicer ERROR: Save SD block error: %d / %d ********* \n\n", saved,
                kSdGroups);
    return 0;
}

int SendCmdbyNewWifiMode(ProgCmdList& list, int sendPartial, int* percent) {
    size_t buffers = list.size() / kSdBufferRecords;
    if (list.size() % kSdBufferRecords != 0 && sendPartial != 0) ++buffers;
    if (buffers == 0) return 1;
    std::vector<ProgCmd> buffer(kSdBufferRecords);
    for (size_t i = 0; i < buffers; ++i) {
        Pause(&DirectPrintTimings::bufferPause);
        if (percent != nullptr)
            std::atomic_ref<int>(*percent).store(static_cast<int>(i * 100 / buffers),
                                                 std::memory_order_relaxed);
        for (ProgCmd& record : buffer) {
            if (list.empty()) {
                record = Plain(ProgCmd::kEndOfProgram);
                continue;
            }
            record = list.front();
            list.pop_front();
        }
        for (int tries = 1;; ++tries) {
            if (SendVerifyBlocks(buffer.data()) == 1) break;
            const bool wifi = ActivePrinterLink().GetWifiMode() != 0;
            if (ActivePrinterLink().SetSystemVar(kSavedGroupsVariable, 0) != 1 && wifi &&
                !AwaitReconnection())
                return 0;
            if (!wifi && (tries == 5 || tries == kBufferTries))
                ActivePrinterLink().ConnectUSBPrinter(ReconnectSerial.c_str());
            if (tries == kBufferTries) return 0;
        }
    }
    return 1;
}

int SendJobCmdbyNewWifiMode(CPrintJob& job, int firmware, int* percent) {
    OnePacketForm = firmware > 320 ? 1 : 0;
    // The print-job control allocates the job's buffer as a list; a ring cannot be sent here.
    ProgCmdList* list = job.m_ProgBuffer.GetList();
    if (list == nullptr) return 0;
    return firmware < 347 ? SendProgCmdList(*list, percent) : SendCmdbyNewWifiMode(*list, 1, percent);
}

void SetPrintJobHeader(int slot, const uint8_t* record, int quality, double layerThickness) {
    if (slot > 100) return;
    JobSlot = slot;
    JobInfoHeader[0] = 0x80;
    JobInfoHeader[1] = static_cast<uint8_t>(static_cast<int>(layerThickness * 100.0));
    JobInfoHeader[2] = static_cast<uint8_t>(quality);
    std::memcpy(JobInfoHeader + 13, record, kJobRecordSize);
    SdBlockBase = SdBlockNext = 0;
}

int GetPrintJobInfo(int slot, uint8_t* block) {
    block[0] = 0;
    ActivePrinterLink().ReadSDBlock(slot + 100, kJobInfoSize, block);
    return (block[0] >> 7) & 1;
}

void WriteJobInfoBlock(uint8_t* block, double seconds, double material) {
    const auto minutes = static_cast<uint16_t>(static_cast<int>(seconds / 60.0));
    const auto tenths = static_cast<uint16_t>(static_cast<int>(material * 10.0));
    PutU16(block + 3, minutes);
    PutU16(block + 5, tenths);
    const std::time_t now = GetDirectPrintTimings().wallClock();
    std::tm local{};
    localtime_r(&now, &local);
    block[7] = static_cast<uint8_t>(local.tm_year + 1900 - 2000);
    block[8] = static_cast<uint8_t>(local.tm_mon + 1);
    block[9] = static_cast<uint8_t>(local.tm_mday);
    block[10] = static_cast<uint8_t>(local.tm_hour);
    block[11] = static_cast<uint8_t>(local.tm_min);
    block[12] = static_cast<uint8_t>(local.tm_sec);
    ActivePrinterLink().WriteSDBlock(JobSlot + 100, kJobInfoSize, block);
}

void FinishDirectPrint(int mode) {
    Pause(&DirectPrintTimings::finishPause);
    ActivePrinterLink().StopAllMove();
    int32_t idle = 0;
    if (ActivePrinterLink().IsSystemIdle(idle) == 1) {
        for (int poll = 0; idle == 0 && poll < 31; ++poll) {
            if (WaitOrAppExit(GetDirectPrintTimings().idlePoll)) break;
            if (ActivePrinterLink().IsSystemIdle(idle) != 1) break;
        }
    }
    if (mode == 1) ActivePrinterLink().SetPrinterStatus(1);
    ActivePrinterLink().LoadRunRomProg(4);
}

#pragma once
// The emulated printer's side of the network-generation "E" words: system variables with
// scripted reads, control access, task upload with its own CRC-32 check per block and task
// storage, job creation, the two job lists in pages, the access-point list and the network
// set-up words. Installed on a classic decoder, so the USB and the LAN adapters both serve it.
// Faults can be switched on for every phase. Every reply ends with the byte 6.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "peers/printer_emulator/classic_decoder.h"

namespace zq::peers {

// CRC-32 of ISO-HDLC, bit by bit (independent of the host's table).
uint32_t Crc32Bitwise(const uint8_t* data, size_t length);

struct WordFaults {
    std::set<uint8_t> silentIds;  // words of these ids get no reply
    int silentBlock = 0;          // block k (from 1) gets no reply for its first silentTimes tries
    int silentTimes = 0;
    int loseBlock = 0;                   // block k's bytes are dropped: the total stays as it was
    int badCrcBlock = 0;                 // block k fails the CRC check: answered with kCrcRefused
    std::optional<int32_t> totalAnswer;  // every block acknowledged with this total
    int32_t headerResult = 0;
    std::optional<int32_t> endResult;  // the end word's answer (default: 0, or an error for a
                                       // size or CRC mismatch of a completed upload)
    int32_t jobResult = 0;
    bool grantAccess = true;
};

inline constexpr int32_t kCrcRefused = -2;
inline constexpr int32_t kIncompleteUpload = -1601;

struct StoredTask {
    int32_t id = 0;
    std::string name;  // the file name of a multi-file upload, else "task<id>"
    std::string owner;
    std::string time;
    uint8_t endFlag = 0;
    std::vector<uint8_t> bytes;
};

struct StoredJob {
    int32_t id = 0;
    std::vector<int32_t> taskIds;
    int copies = 0;
    std::string owner;
};

struct WordState {
    std::map<int32_t, int32_t> variables;                  // network system variables
    std::map<int32_t, std::deque<int32_t>> variableReads;  // read in turn before `variables`
    std::vector<StoredTask> tasks;                         // completed uploads, in order
    std::vector<StoredJob> jobs;
    std::vector<StoredTask> abandoned;  // uploads ended with flag 2 or 0xFF
    // List pages served for list 0 and 1; unset: list 0 made from the jobs and tasks.
    std::optional<std::vector<std::string>> listPages[2];
    size_t pageSize = 1000;                 // a page must fit one USB reply
    std::vector<std::string> accessPoints;  // answers to indexes 0, 1, ...; then ""
    uint8_t ssidArea[64] = {};
    std::string networkInfo[2];
    std::vector<std::string> staticSettings;  // texts of 0x34/0x35
    std::vector<std::string> joinTexts;       // texts of 0x38
    std::vector<std::string> emailTexts;      // texts of 0x5A/0x5B/0x5C
    std::string emailAnswer = "{}";
    int32_t autoPrintFlag = 0;
    int sdResets = 0;
    int32_t accessState = 0;
    std::string currentJobName;
    int32_t stopLayer = 0;
    int32_t stopSecond = -1;
    std::vector<int32_t> accessRequests;      // hold values of 0x03
    std::vector<std::vector<uint8_t>> words;  // every "E" word received, whole
    WordFaults faults;
};

class WordDecoder {
public:
    // Registers the "E" opcode on the decoder; the returned object keeps the state.
    static std::shared_ptr<WordDecoder> InstallOn(ClassicDecoder& decoder);

    void With(const std::function<void(WordState&)>& change);
    WordState Snapshot() const;
    // The bytes of the upload that is in progress.
    std::vector<uint8_t> PendingUpload() const;

    Replies Answer(const uint8_t* frame, size_t length);

private:
    struct Upload {
        bool open = false;
        uint32_t size = 0;
        std::string time, owner;
        std::vector<uint8_t> bytes;
        int blocks = 0;
        int silentLeft = -1;
        bool crcFailed = false;
    };
    Reply Word(const uint8_t* frame, size_t length, bool& silent);
    std::string ListText(int list) const;

    mutable std::mutex m_mutex;
    WordState m_state;
    Upload m_upload;
};

}  // namespace zq::peers

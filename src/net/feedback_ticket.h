#pragma once
// Feedback and crash tickets: what the tickets read of the account and the printer, and the
// memory of the pictures the user chose in a panel, which are the only files a feedback
// ticket may carry besides the log.

#include <cstdint>
#include <functional>
#include <string>

inline constexpr int kFeedbackNormalFailed = -2900;
inline constexpr int kFeedbackCrashFailed = -2901;

// Name of the application setting that holds the crash ticket's mailbox address.
inline constexpr const char* kCrashMailboxSetting = "CrashMailbox";

struct FeedbackTicketSources {
    std::function<bool()> loggedIn;
    // The stored session id: 0 and the id, or a failure code.
    std::function<int(std::string&)> loadTranId;
    std::function<std::string()> printerDisplayName;
    // The linked printer's serial number for the crash ticket.
    std::function<std::string()> printerSerial;
    // System variable 256 of a network-generation printer; false when the read fails.
    std::function<bool(uint32_t&)> readFirmwareVariable;

    static FeedbackTicketSources Defaults();
};

// Replaces the sources (tests); an empty entry keeps its default.
void SetFeedbackTicketSources(FeedbackTicketSources sources);

// "%d.%d.%d" of bytes 2, 1 and 0 of the firmware variable, or "unknown".
std::string FeedbackFirmwareText(const FeedbackTicketSources& sources);

// The open panel of the feedback page records every picture the user chose; only those
// (and the log file) are attached to a feedback ticket.
void RememberUserChosenPicture(const std::wstring& path);
bool IsUserChosenPicture(const std::wstring& path);
void ForgetUserChosenPictures();

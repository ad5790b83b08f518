#pragma once
// The usage statistics: feature counters and event records held in memory during a run,
// spooled to "temp1" and "temp2" at shutdown and uploaded line by line through the account
// service at the next start. Nothing is sent during a run.

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/sync_helpers.h"
#include "params/print_param_record.h"

using BackServiceValues = std::map<std::string, std::string>;

// What a print record reads of the printer configuration and the slicer parameters.
struct BackServicePrintSettings {
    std::string serialNumber;  // of the linked printer
    int materialId = 0;
    std::string materialName;
    int nozzleTemperature = 0;
    int platformTemperature = 0;
    std::string nozzleDiameter;
    PrintParamRecord params;  // prefilled: fill style 4, "0.2", quality 0
    std::string qualityName;
    std::string fillName;
    int noRaft = 0;
    int stableSupport = 0;
    int thinWall = 0;
};

// Where the base information and the print record come from. The defaults read the
// program's own state; tests replace single entries.
struct BackServiceSources {
    std::function<int()> printerConnectState;
    std::function<std::string()> printerTypeText;
    std::function<bool()> isNewPrinter;
    // System variable 256 of a network-generation printer; false when the read fails.
    std::function<bool(uint32_t&)> readFirmwareVariable;
    std::function<std::string()> applicationVersion;
    std::function<std::string()> languageCode;
    std::function<std::string()> osVersion;
    std::function<bool()> loggedIn;
    // The logged-in user's answer to usage tracing, as the account service keeps it.
    std::function<bool()> traceUserData;
    std::function<int(std::string&)> loadUserId;
    std::function<int32_t()> installationId;
    std::function<std::string()> openGLVersion;
    std::function<std::string()> now;
    std::function<void(BackServicePrintSettings&)> printSettings;
    // One spool line to the account service: 0, or the call's code.
    std::function<int(const std::string& serviceInfo)> upload;

    static BackServiceSources Defaults();
};

// Name of the package setting that holds the digest word of the upload messages.
inline constexpr const char* kServiceInfoDigestWordSetting = "ServiceInfoDigestWord";

class BackService {
public:
    static BackService& instance();

    explicit BackService(BackServiceSources sources = BackServiceSources::Defaults());
    BackService(const BackService&) = delete;
    BackService& operator=(const BackService&) = delete;

    void AddCount(const std::string& key);
    void AddEvent(const std::string& type, const BackServiceValues& values);
    void AddPrintRecord(const std::string& type, int32_t timeConsumed, int32_t materialConsumed);
    static bool IsErrorStatus(int status);
    // The count that follows a stored count text: 1 to 100000, then 1 again.
    static std::string NextCountText(const std::string& stored);
    void GetBaseInfo(const std::string& type, BackServiceValues& record) const;

    int SaveCountToFile();
    int SaveRecordToFile();
    // Shutdown: this run's data first, then whatever earlier runs left unsent. Safe while
    // the start-up send is still running: it ends without touching the queues again.
    void EndBackService();
    // Start-up: uploads the spooled lines; only with the user's consent to usage tracing.
    void SendCachedRecords();
    int SendToServer(const std::string& line);

    // The compact JSON object of a record's members, keys in byte order.
    static std::string RecordToJson(const BackServiceValues& record);
    // The upload message of one spool line.
    static std::string UploadMessage(const std::string& line, const std::string& digestWord);

    // Copies for inspection (tests).
    BackServiceValues CountersSnapshot();
    std::vector<BackServiceValues> RecordsSnapshot();
    std::vector<std::string> CachedCountsSnapshot();
    std::vector<std::string> CachedRecordsSnapshot();

    // Replaces sources (tests); only before any other use from a second thread.
    BackServiceSources& sources() { return m_sources; }

private:
    // Walks one queue; false when the whole send must end.
    bool SendQueue(std::vector<std::string>& queue, int& failures);
    // The lines that the shutdown save puts behind this run's data.
    std::vector<std::string> InheritedLines(const std::vector<std::string>& queue, const std::wstring& path);

    BackServiceSources m_sources;

    BackServiceValues counters;
    std::vector<std::string> cachedCounts;
    std::list<BackServiceValues> records;
    std::vector<std::string> cachedRecords;
    mutable SpinFlag countLock{0};
    mutable SpinFlag recordLock{0};

    // Guards the two queues and the two flags below against the shutdown save running while
    // the start-up send walks them.
    std::mutex m_cacheMutex;
    // The spool files were read into the queues; until then the files themselves are the
    // inherited lines.
    bool m_spoolLoaded = false;
    bool m_ended = false;
};

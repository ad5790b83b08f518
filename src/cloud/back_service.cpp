/*
 * Gathers usage counters and event records in memory and hands them from one run to the next.
 * AddCount and AddEvent fill the containers during a run; EndBackService writes them encrypted,
 * one JSON object a line, to two spool files; SendCachedRecords reads those files into queues and
 * uploads them line by line. countLock guards the counters and recordLock the records, while
 * m_cacheMutex guards the queues and flags that the start-up send and the shutdown save share. The
 * values of a record and the upload itself come through m_sources, whose entries can be replaced
 * one by one.
 */
#include "cloud/back_service.h"

#include <cjson/cJSON.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "cloud/cloud_calls.h"
#include "common/account_values.h"
#include "common/ciphers.h"
#include "common/data_folders.h"
#include "common/digest.h"
#include "common/encoding.h"
#include "common/error_code.h"
#include "common/file_helpers.h"
#include "common/file_operations.h"
#include "common/installation_id.h"
#include "common/json_values.h"
#include "common/log.h"
#include "common/package_keys.h"
#include "common/process_semaphores.h"
#include "common/text_conversions.h"
#include "common/translation.h"
#include "model/printer_values.h"
#include "net/app_update_ctrl.h"
#include "net/json_text.h"
#include "net/network_ctrl.h"
#include "params/print_params.h"
#include "params/print_setting_values.h"
#include "printer/printer_ctrl.h"
#include "toolpath/print_material.h"
#include "toolpath/printer_info.h"

namespace {

// Stands under both "printer_type" and "wendlo_ver" in a record made while no printer is
// connected.
constexpr const char* kPrinterNotConnected = "printer not connect";
// Takes the place of the serial number and of the user id when tracing is not allowed.
constexpr const char* kTraceOff = "traceoff";
// Upload failures of one start-up send after which it gives up.
constexpr int kMaxSendFailures = 3;

// The C library's text-to-integer reading, without its undefined overflow.
long long AtoiLike(const std::string& text) {
    // Reads the leading digits and ignores the rest: "12x" gives 12 and a text without digits
    // gives 0. A value beyond the range stops at the limit of the type.
    return std::strtoll(text.c_str(), nullptr, 10);
}

// A key that is already there keeps its value, so whoever inserts first decides the member.
void InsertMissing(BackServiceValues& record, const std::string& key, std::string value) {
    record.emplace(key, std::move(value));
}

std::string FillStyleName(int style) {
    // Styles count from 1 and the table from 0: style 4 reads names[3], "Solid", while 0 and 9 lie
    // outside and give "Unknow".
    static const char* const names[] = {"Shell", "Surface", "Fill_12",  "Solid",
                                        "Loose", "Hollow",  "Big Hole", "Fill_1"};
    return style >= 1 && style <= 8 ? names[style - 1] : "Unknow";
}

// One non-empty line of a spool file is one encrypted object. A file that is not there gives an
// empty list. Line ends are cut off because the line is later digested and uploaded exactly as it
// stands here.
std::vector<std::string> ReadSpoolLines(const std::wstring& path) {
    std::vector<std::string> raw;
    if (!IsFileExist(path)) return raw;
    ReadFileToString(path, raw);
    std::vector<std::string> lines;
    for (std::string& line : raw) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (!line.empty()) lines.push_back(std::move(line));
    }
    return lines;
}

// Puts lines behind what the file already holds. They come from a spool file and are still
// encrypted, so they are written without another String_Encrypt. An empty list returns before the
// folder or the file is touched.
void AppendLines(const std::wstring& path, const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    CreateDir(GetTempFolderPath());
    std::vector<std::wstring> wide;
    wide.reserve(lines.size());
    for (const std::string& line : lines) wide.push_back(StringToWString(line));
    WriteFile(path, wide, false);
}

}  // namespace

// The entries that read program state do so when they are called, not when the sources are built,
// so a record shows the state at the moment it is made.
BackServiceSources BackServiceSources::Defaults() {
    BackServiceSources s;
    s.printerConnectState = [] { return GetPrinterConnectState(); };
    s.printerTypeText = [] {
        std::string text;
        PrinterValuesInUse().GetPrinterTypeText(text);
        return text;
    };
    s.isNewPrinter = [] { return PrinterValuesInUse().IsNewPrinter(); };
    s.readFirmwareVariable = [](uint32_t& value) {
        return PrinterCtrl::instance()->ReadFirmwareWordOnce(value);
    };
    s.applicationVersion = [] { return WStringToString(AppUpdateCtrl::instance().GetCurrentVersion()); };
    s.languageCode = [] {
        int language = 0;
        GetLanguage(language, true);
        return GetLanguageCode(language);
    };
    s.osVersion = [] { return WStringToString(GetOSVersionString()); };
    s.loggedIn = [] { return AccountValuesInUse().LoggedIn(); };
    s.traceUserData = [] { return AccountValuesInUse().traceUserData(); };
    s.loadUserId = [](std::string& id) { return AccountValuesInUse().LoadUserIDFromConfig(id); };
    s.installationId = [] { return ProcessInstallationId(); };
    // Nothing fills the scene controller's OpenGL version text.
    s.openGLVersion = [] { return std::string(); };
    s.now = [] { return GetCurrentTimeString(); };
    s.printSettings = [](BackServicePrintSettings& settings) {
        PrinterValues& printer = PrinterValuesInUse();
        PrintSettingValues& values = PrintSettingValuesInUse();
        const PrinterInfo record = printer.PrinterInfoCopy();
        // The length is bounded by the size of the array, so a serial number that fills it without
        // a closing zero is not read past its end.
        settings.serialNumber.assign(record.m_strSystemSN,
                                     strnlen(record.m_strSystemSN, sizeof record.m_strSystemSN));
        values.GetCurMaterialName(settings.materialName);
        values.ReadPrintFromConfig(settings.params);
        settings.qualityName = values.GetQualityName(settings.params.nPrintQuality);
        settings.fillName = FillStyleName(settings.params.nFillStyle);
        // No material at all leaves the id 0.
        if (const std::optional<CPrintMaterial> material = values.GetCurMaterial())
            settings.materialId = material->b1;
        int nozzle = 0, platform = 0;
        // The two temperatures are taken over together and only on success; otherwise they keep
        // their prefilled 0 and the record shows "0-0".
        if (values.GetCurMaterialNozzleTempAndPlatTemp(nozzle, platform) == 0) {
            settings.nozzleTemperature = nozzle;
            settings.platformTemperature = platform;
        }
        settings.nozzleDiameter = printer.GetNozzleDiameterText();
        SliceParam slicer;
        LoopWidthChoices choices;
        PrintParams::instance()->GetSliceParam(slicer, choices, 1, 0, 0.0);
        settings.noRaft = slicer.bNoRaft;
        settings.stableSupport = slicer.bStableSupport;
        settings.thinWall = slicer.bThinWall;
    };
    s.upload = [](const std::string& serviceInfo) {
        std::string reply;
        return NetworkCtrl::instance()->Thrift_UploadServiceInfo(reply, serviceInfo);
    };
    return s;
}

// Built with the default sources on the first call; the language lets one thread do this while
// others wait.
BackService& BackService::instance() {
    static BackService service;
    return service;
}

BackService::BackService(BackServiceSources sources) : m_sources(std::move(sources)) {}

// The first use of a key stores "1"; each later one reads the stored text, adds one and stores it
// back. Both steps stay under one lock, so that two threads cannot start from the same old count
// and lose one.
void BackService::AddCount(const std::string& key) {
    LockSpinFlag(&countLock);
    auto found = counters.find(key);
    if (found == counters.end()) {
        counters.emplace(key, "1");
    } else {
        found->second = NextCountText(found->second);
    }
    UnlockSpinFlag(&countLock);
}

std::string BackService::NextCountText(const std::string& stored) {
    // "99999" becomes "100000", and "100000" fails the test below and starts again at "1". A
    // negative text turns into a large unsigned number and therefore also gives "1".
    const auto value = static_cast<uint32_t>(AtoiLike(stored));
    return value <= 99999 ? std::to_string(value + 1) : "1";
}

// The base information goes in first and emplace keeps existing keys, so a caller's value under
// "date" or "user_id" is dropped. It is gathered with recordLock held, which keeps the list in the
// order in which the dates were read.
void BackService::AddEvent(const std::string& type, const BackServiceValues& values) {
    LockSpinFlag(&recordLock);
    BackServiceValues record;
    GetBaseInfo(type, record);
    for (const auto& [key, value] : values) record.emplace(key, value);
    records.push_back(std::move(record));
    UnlockSpinFlag(&recordLock);
}

// Turns the current print settings into members and passes them to AddEvent, which adds the base
// information. Without a printSettings source the prefilled values of the struct are recorded.
void BackService::AddPrintRecord(const std::string& type, int32_t timeConsumed, int32_t materialConsumed) {
    BackServicePrintSettings settings;
    if (m_sources.printSettings) m_sources.printSettings(settings);
    // The serial number is recorded only for a logged-in user who allows tracing; without a login
    // the second question is not asked.
    const bool consent = m_sources.loggedIn() && m_sources.traceUserData();
    BackServiceValues record;
    InsertMissing(record, "sn", consent ? settings.serialNumber : kTraceOff);
    InsertMissing(record, "mat_id", std::to_string(settings.materialId));
    InsertMissing(record, "mat_name", settings.materialName);
    InsertMissing(record, "time_consume", std::to_string(timeConsumed));
    InsertMissing(record, "mat_consume", std::to_string(materialConsumed));
    // Nozzle first, then platform: 210 and 60 become "210-60".
    InsertMissing(
        record, "tempreture",
        std::to_string(settings.nozzleTemperature) + "-" + std::to_string(settings.platformTemperature));
    InsertMissing(record, "diameter", settings.nozzleDiameter);
    InsertMissing(record, "layerthick", CStringToString(settings.params.dLayerThick));
    InsertMissing(record, "quality", settings.qualityName);
    InsertMissing(record, "fill", settings.fillName);
    InsertMissing(record, "noraft", std::to_string(settings.noRaft));
    InsertMissing(record, "nosupport", std::to_string(settings.stableSupport));
    InsertMissing(record, "thinwall", std::to_string(settings.thinWall));
    AddEvent(type, record);
}

// Only the listed codes count as errors; a code outside the list, even one between two listed
// ones, does not: 18 gives true and 19 false.
bool BackService::IsErrorStatus(int status) {
    switch (status) {
        case 4:
        case 5:
        case 8:
        case 9:
        case 10:
        case 16:
        case 17:
        case 18:
        case 20:
        case 21:
        case 22:
        case 23:
        case 24:
        case 25:
        case 29:
        case 30:
        case 32:
            return true;
        default:
            return false;
    }
}

void BackService::GetBaseInfo(const std::string& type, BackServiceValues& record) const {
    // Only state 1 counts as connected. In any other state neither the printer type nor the
    // firmware is asked for.
    const bool connected = m_sources.printerConnectState() == 1;
    std::string firmware = kPrinterNotConnected;
    if (connected) {
        firmware = "old printer";
        if (m_sources.isNewPrinter()) {
            uint32_t value = 0;
            // The version sits in the low three bytes, one part in each: 0x00010203 gives "1.2.3",
            // and the top byte is left out. A failed read gives an empty text, which keeps it
            // apart from "old printer".
            firmware = m_sources.readFirmwareVariable(value)
                           ? FormatString("%d.%d.%d", int((value >> 16) & 0xFF), int((value >> 8) & 0xFF),
                                          int(value & 0xFF))
                           : std::string();
        }
    }
    // Three texts can stand in for an id: "notlogin", "traceoff" and "loaderror". Consent is
    // checked before the load, so the id of a user who refused is not even read.
    std::string userId = "notlogin";
    if (m_sources.loggedIn()) {
        if (m_sources.traceUserData()) {
            if (m_sources.loadUserId(userId) != 0) userId = "loaderror";
        } else {
            userId = kTraceOff;
        }
    }
    InsertMissing(record, "bstype", type);
    InsertMissing(record, "printer_type", connected ? m_sources.printerTypeText() : kPrinterNotConnected);
    InsertMissing(record, "zq_ver", m_sources.applicationVersion());
    InsertMissing(record, "wendlo_ver", firmware);
    InsertMissing(record, "zq_lan", m_sources.languageCode());
    InsertMissing(record, "os", "MAC");
    InsertMissing(record, "os_ver", m_sources.osVersion());
    InsertMissing(record, "user_id", userId);
    InsertMissing(record, "zq_id", std::to_string(m_sources.installationId()));
    InsertMissing(record, "opengl_ver", m_sources.openGLVersion());
    InsertMissing(record, "date", m_sources.now());
}

// The map yields its keys in byte order, and the object takes over each string item, so freeing
// the object frees them all.
std::string BackService::RecordToJson(const BackServiceValues& record) {
    JsonTreePtr object(cJSON_CreateObject(), &cJSON_Delete);
    for (const auto& [key, value] : record)
        cJSON_AddItemToObject(object.get(), key.c_str(), cJSON_CreateString(value.c_str()));
    return PrintCompactJson(object.get());
}

// Writes all counters of the run as a single line. The old file goes first, so a run without
// counters leaves none behind; the caller must have read its lines before.
int BackService::SaveCountToFile() {
    const std::wstring path = GetTemp1FilePath();
    DeletePath(path);
    LockSpinFlag(&countLock);
    const bool empty = counters.empty();
    // The lock is let go while the base information is gathered, since that asks the printer and
    // the settings and would hold up AddCount.
    UnlockSpinFlag(&countLock);
    if (empty) return 0;
    BackServiceValues base;
    GetBaseInfo("count", base);
    // Base members first, then the counters, each group in key order; a counter never
    // shares a key with the base information ("c_" prefix), so one object keeps both.
    JsonTreePtr object(cJSON_CreateObject(), &cJSON_Delete);
    for (const auto& [key, value] : base)
        cJSON_AddItemToObject(object.get(), key.c_str(), cJSON_CreateString(value.c_str()));
    LockSpinFlag(&countLock);
    for (const auto& [key, value] : counters)
        cJSON_AddItemToObject(object.get(), key.c_str(), cJSON_CreateString(value.c_str()));
    UnlockSpinFlag(&countLock);
    const std::string json = PrintCompactJson(object.get());
    CreateDir(GetTempFolderPath());
    const int result = WriteStringToFile(path, StringToWString(String_Encrypt(json)), true);
    if (result != 0) return ReportError(result, L"", L"SaveCountToFile");
    return 0;
}

// Writes one line for each record, in the order they were added. The first failing write ends the
// loop and its code is returned; lines written before it stay in the file.
int BackService::SaveRecordToFile() {
    const std::wstring path = GetTemp2FilePath();
    DeletePath(path);
    CreateDir(GetTempFolderPath());
    LockSpinFlag(&recordLock);
    int result = 0;
    for (const BackServiceValues& record : records) {
        // The last argument is false here so that each record goes behind the one before it; the
        // counters' single line is written with true.
        result = WriteStringToFile(path, StringToWString(String_Encrypt(RecordToJson(record))), false);
        if (result != 0) break;
    }
    UnlockSpinFlag(&recordLock);
    if (result != 0) return ReportError(result, L"", L"SaveRecordToFile");
    return 0;
}

// Reads m_spoolLoaded and is given a shared queue, so the caller must hold m_cacheMutex.
std::vector<std::string> BackService::InheritedLines(const std::vector<std::string>& queue,
                                                     const std::wstring& path) {
    // Before the start-up send read the files, their lines are still only on disk: keep
    // them rather than let the save replace the file.
    return m_spoolLoaded ? queue : ReadSpoolLines(path);
}

void BackService::EndBackService() {
    std::lock_guard<std::mutex> guard(m_cacheMutex);
    // Set under the mutex, this makes a running SendQueue stop at its next check, before it
    // changes a queue. A line being uploaded at this moment is still in its queue, is saved again
    // and can thus be sent a second time.
    m_ended = true;
    // Both sets of old lines must be read before the saves, because each save begins by deleting
    // its file.
    const std::vector<std::string> oldCounts = InheritedLines(cachedCounts, GetTemp1FilePath());
    const std::vector<std::string> oldRecords = InheritedLines(cachedRecords, GetTemp2FilePath());
    SaveCountToFile();
    // The codes of the saves are not used: the old lines are put back even when writing this run's
    // data failed.
    AppendLines(GetTemp1FilePath(), oldCounts);
    SaveRecordToFile();
    AppendLines(GetTemp2FilePath(), oldRecords);
    WriteLogA("End BackService");
}

// The sum covers the encrypted line followed directly by the digest word, while the message
// carries the line alone.
std::string BackService::UploadMessage(const std::string& line, const std::string& digestWord) {
    return CompactJsonObject({{"sum", MD5HexString(line + digestWord)}, {"code", line}});
}

// The digest word is looked up for each line. If it is missing, nothing is uploaded and the caller
// sees a failure like that of an upload.
int BackService::SendToServer(const std::string& line) {
    std::string digestWord;
    if (!GetPackageKey(kServiceInfoDigestWordSetting, digestWord)) {
        return ReportError(kThriftUploadServiceInfoFailed, L"no digest word", L"SendToServer");
    }
    const int result = m_sources.upload(UploadMessage(line, digestWord));
    if (result != 0) return ReportError(result, L"", L"SendToServer");
    return 0;
}

bool BackService::SendQueue(std::vector<std::string>& queue, int& failures) {
    // Sent lines are erased and failed ones stepped over. With A, B, C and only B failing, A is
    // erased at 0, B moves the position to 1, C is erased there, and the walk ends with B still
    // queued.
    size_t position = 0;
    for (;;) {
        std::string line;
        {
            std::lock_guard<std::mutex> guard(m_cacheMutex);
            if (m_ended) return false;
            if (position >= queue.size()) return true;
            // The line is copied so that the mutex is free during the upload; otherwise
            // EndBackService would have to wait for the network.
            line = queue[position];
        }
        const int result = SendToServer(line);
        {
            std::lock_guard<std::mutex> guard(m_cacheMutex);
            // The shutdown save has already written the queue back; leave it as it was.
            if (m_ended) return false;
            if (result == 0) {
                queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(position));
            } else {
                // The count is shared by both queues: two failures among the counters leave room
                // for just one among the records.
                if (++failures >= kMaxSendFailures) return false;
                ++position;
            }
        }
        // Serves as the pause between two lines and as the stop signal: a result of 0 ends the
        // whole send and leaves the remaining lines in the queue.
        if (WaitSemaphore(BackServiceStopSemaphore, 10) == 0) return false;
    }
}

void BackService::SendCachedRecords() {
    {
        std::lock_guard<std::mutex> guard(m_cacheMutex);
        // A second call finds m_spoolLoaded set and returns, so the same lines are not queued
        // twice.
        if (m_ended || m_spoolLoaded) return;
        for (std::string& line : ReadSpoolLines(GetTemp1FilePath())) cachedCounts.push_back(std::move(line));
        for (std::string& line : ReadSpoolLines(GetTemp2FilePath())) cachedRecords.push_back(std::move(line));
        // From here on EndBackService takes the old lines from the queues, not from the files. It
        // is set before the consent check, so lines that may not be sent are still saved again at
        // shutdown.
        m_spoolLoaded = true;
    }
    // Nothing leaves the machine without the user's consent; the lines stay spooled.
    if (!(m_sources.loggedIn() && m_sources.traceUserData())) {
        WriteLogA("BackService: usage tracing not allowed, nothing sent");
        return;
    }
    int failures = 0;
    // The counters go first; if their walk ends early, the records are not tried in this run.
    if (!SendQueue(cachedCounts, failures)) return;
    {
        std::lock_guard<std::mutex> guard(m_cacheMutex);
        if (m_ended) return;
        // If lines are left over, the file stays as it was read until EndBackService rewrites it
        // from the queue.
        if (cachedCounts.empty()) DeletePath(GetTemp1FilePath());
    }
    if (!SendQueue(cachedRecords, failures)) return;
    std::lock_guard<std::mutex> guard(m_cacheMutex);
    if (!m_ended && cachedRecords.empty()) DeletePath(GetTemp2FilePath());
}

// Copies under the lock, so the caller can walk the result while other threads go on counting.
BackServiceValues BackService::CountersSnapshot() {
    LockSpinFlag(&countLock);
    BackServiceValues copy = counters;
    UnlockSpinFlag(&countLock);
    return copy;
}

std::vector<BackServiceValues> BackService::RecordsSnapshot() {
    LockSpinFlag(&recordLock);
    std::vector<BackServiceValues> copy(records.begin(), records.end());
    UnlockSpinFlag(&recordLock);
    return copy;
}

// The queues have their own mutex, so this copy can be taken between two uploads of a running
// send.
std::vector<std::string> BackService::CachedCountsSnapshot() {
    std::lock_guard<std::mutex> guard(m_cacheMutex);
    return cachedCounts;
}

std::vector<std::string> BackService::CachedRecordsSnapshot() {
    std::lock_guard<std::mutex> guard(m_cacheMutex);
    return cachedRecords;
}

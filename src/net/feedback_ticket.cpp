/*
 * Builds feedback and crash tickets as multipart forms and posts them to the ticket service. Both
 * senders copy the shared sources, which a mutex guards, set up a transfer, add text and file
 * parts through the form helper, and leave it to the post helper to judge the service's reply.
 * Account and printer values come through replaceable callbacks. A picture must be remembered as
 * chosen before the feedback ticket is sent, or it is left out; a missing or unreadable file does
 * not hold the ticket back.
 */
#include "net/feedback_ticket.h"

#include <cjson/cJSON.h>

#include <cstdlib>
#include <ctime>
#include <mutex>

#include "common/account_values.h"
#include "common/chosen_files.h"
#include "common/encoding.h"
#include "common/error_code.h"
#include "common/file_helpers.h"
#include "common/json_readers.h"
#include "common/log.h"
#include "common/package_keys.h"
#include "common/service_settings.h"
#include "common/text_conversions.h"
#include "model/printer_values.h"
#include "net/app_update_ctrl.h"
#include "net/curl_transfer.h"
#include "net/network_ctrl.h"
#include "net/transfer_limits.h"
#include "net/transfer_settings.h"
#include "net/upload_task_info.h"
#include "printer/printer_ctrl.h"

namespace {

std::mutex g_sourcesMutex;
FeedbackTicketSources g_sources = FeedbackTicketSources::Defaults();

// Hands out a copy, so the callbacks run outside the lock and a ticket keeps one set of sources
// even if they are replaced while it is being built.
FeedbackTicketSources Sources() {
    std::lock_guard<std::mutex> guard(g_sourcesMutex);
    return g_sources;
}

ChosenFiles g_chosen;

std::wstring W(const std::string& utf8) {
    return StringToWString(utf8);
}

// One ticket form on its transfer: text parts logged as they are added.
class TicketForm {
public:
    TicketForm(CurlTransfer& transfer) : m_mime(transfer.NewMime()) {}

    // With logValue false the part is still sent in full, but the log line holds just its name;
    // the session id is passed this way.
    void Text(const char* name, const std::string& value, bool logValue = true) {
        AddMimeText(m_mime, name, value);
        WriteLog(W(std::string(name) + " ="), logValue ? W(value) : std::wstring());
    }
    // The whole file as the part's content under `fileName`; false when it cannot be read.
    bool File(const char* name, const std::wstring& path, const std::string& fileName) {
        std::string content;
        if (!ReadWholeFile(WStringToString(path), content)) return false;
        WriteLog(W(fileName + " " + std::to_string(content.size())));
        curl_mimepart* part = curl_mime_addpart(m_mime);
        curl_mime_name(part, name);
        curl_mime_filename(part, fileName.c_str());
        // curl_mime_data copies the bytes, so content may go out of scope before the transfer
        // runs.
        const CURLcode code = curl_mime_data(part, content.data(), content.size());
        if (code != CURLE_OK) WriteLog(L"curl_formadd error:", CurlCodeText(code));
        return true;
    }

private:
    curl_mime* m_mime;
};

std::string TicketUrl() {
    std::string host;
    GetServiceSetting(kCloudServiceHostSetting, host);
    return "https://" + host + "/morvex/api?apiName=createTicket" + NetworkCtrl::MakeRandomSuffix();
}

// The id is loaded only after the login check passes. An empty result covers logged out, a failed
// load and an empty stored id alike, and the senders then leave the tran_id part out.
std::string OptionalTranId(const FeedbackTicketSources& sources) {
    std::string id;
    if (!sources.loggedIn() || sources.loadTranId(id) != 0) return {};
    return id;
}

// Performs the ticket post: 0 when the service answered "result" "0".
int PostTicket(CurlTransfer& transfer, std::string& reply) {
    transfer.CollectInto(reply);
    const CURLcode code = transfer.Perform();
    std::string result;
    const bool accepted = code == CURLE_OK && Json_GetData(reply, "result", result) == 0 && result == "0";
    // Separates three outcomes: 0 for an accepted ticket, -1 when the transfer worked but the
    // service did not accept it, and the positive curl code when the transfer failed, such as 28
    // for a timeout.
    return accepted ? 0 : static_cast<int>(code == CURLE_OK ? -1 : code);
}

TransferOptions TicketOptions(UploadTaskInfo& task) {
    TransferOptions options;
    options.noSignals = false;
    options.trace = true;
    options.totalTimeoutSeconds = kUploadTotalSeconds;
    options.maxBodyBytes = GetTransferLimits().uploadReplyBytes;
    // The callback holds a reference to the task, so the task must live until the transfer has
    // ended. Both senders declare it before the transfer, and locals are destroyed in reverse
    // order.
    options.progress = [&task](double a, double b, double c, double d) {
        return NetworkCtrl::UploadProgressCheck(&task, a, b, c, d);
    };
    return options;
}

}  // namespace

// The lambdas capture nothing and ask the account and printer objects at call time, so a stored
// set of defaults follows later logins and printer changes.
FeedbackTicketSources FeedbackTicketSources::Defaults() {
    FeedbackTicketSources s;
    s.loggedIn = [] { return AccountValuesInUse().LoggedIn(); };
    s.loadTranId = [](std::string& id) { return AccountValuesInUse().LoadTranIDFromConfig(id); };
    s.printerDisplayName = [] {
        std::string name;
        PrinterValuesInUse().GetCurPrinterDisplayName(name);
        return name;
    };
    // The printer record holds the linked printer's serial, and the stored printer's while
    // none is linked.
    s.printerSerial = [] {
        std::string serial;
        if (PrinterValuesInUse().GetPrinterSN(serial, false) != 0) serial.clear();
        return serial;
    };
    s.readFirmwareVariable = [](uint32_t& value) {
        return PrinterCtrl::instance()->ReadFirmwareWordOnce(value);
    };
    return s;
}

void SetFeedbackTicketSources(FeedbackTicketSources sources) {
    // Gaps are filled before the lock is taken, so the stored set has no empty entry and tickets
    // can call every one unchecked; calling an empty std::function throws.
    const FeedbackTicketSources defaults = FeedbackTicketSources::Defaults();
    if (!sources.loggedIn) sources.loggedIn = defaults.loggedIn;
    if (!sources.loadTranId) sources.loadTranId = defaults.loadTranId;
    if (!sources.printerDisplayName) sources.printerDisplayName = defaults.printerDisplayName;
    if (!sources.printerSerial) sources.printerSerial = defaults.printerSerial;
    if (!sources.readFirmwareVariable) sources.readFirmwareVariable = defaults.readFirmwareVariable;
    std::lock_guard<std::mutex> guard(g_sourcesMutex);
    g_sources = std::move(sources);
}

std::string FeedbackFirmwareText(const FeedbackTicketSources& sources) {
    uint32_t value = 0;
    if (!sources.readFirmwareVariable(value)) return "unknown";
    // The top byte is ignored: 0x05010203 gives "1.2.3", and 0x00010A00 gives "1.10.0".
    return FormatString("%u.%u.%u", (value >> 16) & 0xFFu, (value >> 8) & 0xFFu, value & 0xFFu);
}

void RememberUserChosenPicture(const std::wstring& path) {
    g_chosen.Remember(path);
}

bool IsUserChosenPicture(const std::wstring& path) {
    std::wstring log;
    GetLogPath(log, true);
    // Both paths are compared in resolved form. The current log passes without having been
    // remembered.
    return ResolvedPath(path) == ResolvedPath(log) || g_chosen.Contains(path);
}

void ForgetUserChosenPictures() {
    g_chosen.Forget();
}

std::string NetworkCtrl::MakeRandomSuffix() {
    static std::mutex generatorMutex;
    // srand and rand share one hidden state, so the lock keeps seeding and drawing together for
    // callers of this method. The remainder gives 0 to 999998, for example "&48213".
    std::lock_guard<std::mutex> guard(generatorMutex);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    return "&" + std::to_string(std::rand() % 999999);
}

int NetworkCtrl::Feedback_SendNormal(const std::wstring& subject, const std::wstring& description,
                                     const std::wstring& email, const std::string& sn,
                                     const std::vector<std::wstring>& picturePaths) {
    WriteLog(L"Feedback_Normal Begin");
    const FeedbackTicketSources sources = Sources();
    UploadTaskInfo task;
    CurlTransfer transfer;
    transfer.SetUp(TicketUrl(), TicketOptions(task));
    TicketForm form(transfer);
    if (!email.empty()) form.Text("e_mail", WStringToString(email));
    form.Text("subject", WStringToString(subject));
    form.Text("description", WStringToString(description));
    const std::string tranId = OptionalTranId(sources);
    if (!tranId.empty()) form.Text("tran_id", tranId, false);
    form.Text("client_type", "Mac");
    form.Text("system_version", WStringToString(GetOSVersionString()));
    form.Text("software_type", "zq");
    form.Text("software_version", WStringToString(AppUpdateCtrl::instance().GetCurrentVersion()));
    form.Text("printer_type", sources.printerDisplayName());
    if (!sn.empty()) form.Text("sn", sn);
    form.Text("gui_version", FeedbackFirmwareText(sources));
    // Looks at the first three paths at most. A skipped picture keeps its number: if the second of
    // three is missing, the form carries file1 and file3.
    for (size_t i = 0; i < picturePaths.size() && i < 3; ++i) {
        const std::wstring& path = picturePaths[i];
        if (!IsFileExist(path)) {
            WriteLog(L"upload_file,file not found =", path);
            continue;
        }
        // The page names the files; only what the user picked (or the log) may leave.
        if (!IsUserChosenPicture(path)) {
            WriteLog(L"upload_file,not chosen by the user =", path);
            continue;
        }
        WriteLog(L"upload_file =", path);
        std::wstring base, extension;
        SplitFileName(path, base, extension);
        const std::string partName = "file" + std::to_string(i + 1);
        // The user's own file name stays out of the ticket; just its extension is carried over to
        // the made-up name.
        const std::string fileName =
            "pic" + std::to_string(GetRandomNumber(0, 999)) + "." + WStringToString(extension);
        if (!form.File(partName.c_str(), path, fileName)) WriteLog(L"upload_file,file not readable =", path);
    }
    std::string reply;
    const int result = PostTicket(transfer, reply);
    if (result == 0) {
        if (DetailedTransferLog) WriteLog(L"url feedback ok ===> ", W(reply));
        return 0;
    }
    // A result of -1 means the transfer itself worked, so it is reported as curlret:0 and the
    // service's reply beside it shows the refusal; a curl failure keeps its own code.
    return ReportError(kFeedbackNormalFailed,
                       L"errormsg:" + W(transfer.errorText()) + L" curlret:" +
                           std::to_wstring(result < 0 ? 0 : result) + L" receive:" + W(reply),
                       L"Feedback_SendNormal");
}

// Needs no user input: the address comes from the settings, and subject and description are made
// from version, system and time. The serial comes from the sources, where the feedback ticket gets
// it from its caller.
int NetworkCtrl::Feedback_SendCrash() {
    WriteLog(L"Feedback_Crash Begin");
    const FeedbackTicketSources sources = Sources();
    UploadTaskInfo task;
    CurlTransfer transfer;
    transfer.SetUp(TicketUrl(), TicketOptions(task));
    TicketForm form(transfer);
    std::string mailbox;
    GetServiceSetting(kCrashMailboxSetting, mailbox);
    const std::string version = WStringToString(AppUpdateCtrl::instance().GetCurrentVersion());
    const std::string os = WStringToString(GetOSVersionString());
    form.Text("e_mail", mailbox);
    form.Text("client_type", "Mac");
    form.Text("system_version", os);
    form.Text("software_version", version);
    form.Text("subject", "Crash Mac " + version + " " + os);
    form.Text("description", "crash " + GetCurrentTimeString());
    const std::string tranId = OptionalTranId(sources);
    if (!tranId.empty()) form.Text("tran_id", tranId, false);
    form.Text("software_type", "zq");
    const std::string serial = sources.printerSerial();
    if (!serial.empty()) form.Text("sn", serial);
    form.Text("printer_type", sources.printerDisplayName());
    form.Text("gui_version", FeedbackFirmwareText(sources));
    std::wstring logFile, logFolder;
    GetLogPath(logFile, true);
    GetLogPath(logFolder, false);
    // The ticket goes out in the run after the crash: the crashed run's log is the previous one.
    std::wstring previousLog;
    GetPreviousLogPath(previousLog);
    // Without a previous log the current one stays selected, and the check below drops the part if
    // that is missing too.
    if (IsFileExist(previousLog)) logFile = previousLog;
    if (IsFileExist(logFile)) {
        WriteLog(L"upload_file =", logFile);
        form.File("logfile", logFile, "crash.mac");
    }
    const std::wstring dump = logFolder + L"/CrashDumpFile.dmp";
    if (IsFileExist(dump)) {
        WriteLog(L"dmp_file =", dump);
        form.File("dmpfile", dump, "crash.dmp");
    }
    std::string reply;
    const int result = PostTicket(transfer, reply);
    if (result == 0) {
        if (DetailedTransferLog) WriteLog(L"url feedback crash ok ===> ", W(reply));
        return 0;
    }
    return ReportError(
        kFeedbackCrashFailed,
        L"errormsg:" + W(transfer.errorText()) + L" curlret:" + std::to_wstring(result < 0 ? 0 : result),
        L"Feedback_SendCrash");
}

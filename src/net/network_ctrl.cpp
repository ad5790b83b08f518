/*
 * Runs HTTP transfers over libcurl: resumable downloads, picture fetches, plain requests, form
 * posts, signed posts and uploads. Each operation sets time and size limits and a progress
 * callback, performs one transfer, and reports an error when it fails. The progress callbacks are
 * the way to stop a running transfer: they read stop flags and cancel semaphores, and for uploads
 * and file downloads they also write counts and the stop state into the caller's task record.
 * Signed operations share one routine that completes and signs their fields, and secret values are
 * blanked when fields are logged.
 */
#include "net/network_ctrl.h"

#include <cjson/cJSON.h>
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/digest.h"
#include "common/encoding.h"
#include "common/error_code.h"
#include "common/json_readers.h"
#include "common/log.h"
#include "common/package_keys.h"
#include "common/text_conversions.h"
#include "net/curl_transfer.h"
#include "net/download_task_info.h"
#include "net/transfer_limits.h"
#include "net/transfer_semaphores.h"
#include "net/transfer_settings.h"
#include "net/upload_task_info.h"

namespace {

// Cuts text that is too long and ends it with a zero: a 264-byte field keeps at most 263 bytes of
// text. Null becomes empty text.
void CopyErrorText(char* target, size_t size, const char* text) {
    std::snprintf(target, size, "%s", text ? text : "");
}

std::wstring W(const std::string& utf8) {
    return StringToWString(utf8);
}

// Steps 2 and 3 of the URL preparation: optional percent-encoding, then "+" as "%2B".
std::string PrepareUrl(const std::string& url, bool encode) {
    // Encoding comes first so that the "%" of the inserted "%2B" is not itself encoded. Without
    // encoding, "q=a+b" still becomes "q=a%2Bb".
    std::string prepared = encode ? UrlEncode(url) : url;
    StringReplaceAll(prepared, "+", "%2B");
    return prepared;
}

std::wstring CurlDetail(const wchar_t* lead, const std::string& url, const wchar_t* codeLabel, CURLcode code,
                        const wchar_t* messageLabel, const char* message) {
    return lead + W(url) + codeLabel + CurlCodeText(code) + messageLabel + W(message);
}

bool IsSecretKey(const std::string& key) {
    // Listed names match as a whole and in either case, so "PWD" is hidden but "pwdHint" is not;
    // the search below also hides names that contain "password", such as "oldPassword".
    static const char* const kSecretKeys[] = {"app_key", "tranID", "password", "pwd", "passwd", "userPW"};
    for (const char* secret : kSecretKeys)
        if (strcasecmp(key.c_str(), secret) == 0) return true;
    std::string lower = key;
    return StringToLower(lower).find("password") != std::string::npos;
}

std::string ReadPackageValue(const char* name) {
    std::string value;
    GetPackageKey(name, value);
    return value;
}

// The record's counts are 32-bit; a larger transfer reads as the largest count.
int32_t Saturated32(double value) {
    // Clamping happens before the cast because converting an out-of-range double to int32_t is
    // undefined. A count of 3221225472 becomes 2147483647 and a negative one 0.
    return static_cast<int32_t>(std::clamp(value, 0.0, static_cast<double>(INT32_MAX)));
}

int SaveFileNotOpened(DownloadTaskInfo* task, int code, const std::string& url, const std::wstring& savePath,
                      const wchar_t* operation) {
    task->finished = 1;
    task->state = 5;
    return ReportError(code, L"url:" + W(url) + L" save path:" + savePath, operation);
}

}  // namespace

NetworkCtrl::NetworkCtrl() {
    m_initialised = true;
    // libcurl's global state is per process: the object must exist before the first transfer and
    // outlive the last one, as the destructor releases that state.
    curl_global_init(CURL_GLOBAL_ALL);
}

NetworkCtrl::~NetworkCtrl() {
    curl_global_cleanup();
}

// --- Signed requests -------------------------------------------------------------------

RequestParams NetworkCtrl::BuildSignedFields(const RequestParams& fields, const std::string& appKey,
                                             const std::string& secret) {
    RequestParams list = fields;
    list.emplace_back("client", "pc");
    list.emplace_back("app_key", appKey);
    list.emplace_back("v", "1.0");
    if (SignedRequestTestMode.load()) list.emplace_back("test", "1");
    SortRequestParams(list);
    std::string signatureText;
    // Keys and values are joined without separators, in sorted order, and the secret closes the
    // text. With page=2, key K, secret S, no test mode and fields in order of key, the digest is
    // taken over "app_keyKclientpcpage2v1.0S".
    for (const auto& [key, value] : list) signatureText += key + value;
    signatureText += secret;
    std::string sign = MD5HexString(signatureText);
    StringToUpper(sign);
    // The signature joins the list last, outside the text it covers; the secret is not in the
    // list, so it is not sent or logged with the fields.
    list.emplace_back("sign", sign);
    return list;
}

std::string NetworkCtrl::MaskedField(const std::string& key, const std::string& value) {
    return IsSecretKey(key) ? key + "=" : key + "=" + value;
}

// --- Progress checks -------------------------------------------------------------------

bool NetworkCtrl::DownloadProgressCheck(DownloadTaskInfo* task, double dlTotal, double dlNow, double ulTotal,
                                        double ulNow) {
    // With all four counts at zero there is nothing to record, and neither the stop flag nor the
    // exit semaphore is looked at until a later call.
    if (dlTotal == 0 && dlNow == 0 && ulTotal == 0 && ulNow == 0) return false;
    const double expected = task->expectedSize.load();
    // Without the reply's length the bytes still to come are unknown: no fraction yet.
    double fraction = 0;
    // A resumed reply states the remaining bytes, so the part already on disk is expected minus
    // dlTotal. With 1000 expected, 600 to come and 150 received, progress is (1000 - 600 + 150) /
    // 1000 = 0.55; without an expected size it is 150 / 600 = 0.25.
    if (dlTotal > 0) fraction = expected > 0 ? (expected - dlTotal + dlNow) / expected : dlNow / dlTotal;
    task->progress = std::clamp(fraction, 0.0, 1.0);
    task->bytesDone = Saturated32(dlNow);
    task->bytesTotal = Saturated32(dlTotal);
    // The user's stop is tested first, so it wins over a simultaneous exit and leaves the exit
    // semaphore untouched.
    if (task->userStop.load()) {
        task->state = 3;
        WriteLog(L"[User stop download!]");
        return true;
    }
    if (TakeTransferSemaphore(TransferSemaphore::AppExitSemaphore, 1)) {
        task->state = 4;
        WriteLog(L"[CloseAPP and stop download!]");
        return true;
    }
    return false;
}

bool NetworkCtrl::UploadProgressCheck(UploadTaskInfo* task, double dlTotal, double dlNow, double ulTotal,
                                      double ulNow) {
    if (dlTotal == 0 && dlNow == 0 && ulTotal == 0 && ulNow == 0) return false;
    if (task->stopRequested.load()) {
        // Once every byte is sent a stop comes too late to hold back the upload, so the transfer
        // goes on to collect the service's reply.
        if (IsDoubleEqual(ulNow, ulTotal)) {
            WriteLog(L"[User stop upload!] but upload already finished!");
            return false;
        }
        task->resultCode = 3;
        WriteLog(L"[User stop upload!]");
        return true;
    }
    if (!TakeTransferSemaphore(TransferSemaphore::AppExitSemaphore, 0)) {
        std::lock_guard<std::mutex> lock(task->progressLock);
        // The ready flag is down while the two texts are replaced and up again once they belong
        // together; the lock keeps a reader that takes it from seeing one new and one old text.
        task->progressReady = 0;
        task->sentText = W(FormatString("%.0f", ulNow));
        task->totalText = W(FormatString("%.0f", ulTotal));
        task->progressReady = 1;
        return false;
    }
    task->resultCode = 4;
    WriteLog(L"[App exit, stop upload!]");
    return true;
}

bool NetworkCtrl::ExitProgressCheck() {
    return TakeTransferSemaphore(TransferSemaphore::AppExitSemaphore, 0);
}

bool NetworkCtrl::StoreRequestProgressCheck(int kind) {
    if (TakeTransferSemaphore(TransferSemaphore::AppExitSemaphore, 0)) return true;
    // The kind is compared before the semaphore is tried, so a model list request does not touch a
    // cancel meant for model info, and the reverse.
    if (kind == kStoreRequestModelInfo &&
        TakeTransferSemaphore(TransferSemaphore::ModelInfoCancelSemaphore, 0)) {
        WriteLog(L"GetServerRequest_ModelInfo_callback exit ok");
        return true;
    }
    if (kind == kStoreRequestModelList &&
        TakeTransferSemaphore(TransferSemaphore::ModelListCancelSemaphore, 0)) {
        WriteLog(L"GetServerRequest_ModelList_callback exit ok");
        return true;
    }
    return false;
}

// --- Downloads -------------------------------------------------------------------------

int NetworkCtrl::DownloadFile(const std::string& url, const std::wstring& savePath, DownloadTaskInfo* task) {
    if (DetailedTransferLog) WriteLog(L"dl begin ===> ", W(url));
    const std::string path = WStringToString(savePath);
    std::error_code ec;
    const auto existing = std::filesystem::file_size(path, ec);
    const curl_off_t resumeFrom = ec ? 0 : static_cast<curl_off_t>(existing);
    const int64_t limit = task->maxBytes.load() > 0 ? task->maxBytes.load() : ModelDownloadLimit(0);
    // Equality counts as too large here, so the remaining allowance passed on below is at least 1
    // byte. With a limit of 1000 and 400 bytes kept, the reply may hold 600.
    if (resumeFrom >= limit) {
        // What was kept of an earlier transfer is already past the bound: it is no part of the file.
        std::filesystem::remove(path, ec);
        CopyErrorText(task->errorText, sizeof task->errorText, "the download is larger than allowed");
        task->finished = 1;
        return ReportError(kDownloadFileFailed, L"url:" + W(url) + L" error:" + W(task->errorText),
                           L"DownloadFile");
    }

    // Append mode keeps the earlier bytes and puts new ones behind them, which matches the resume
    // offset set below; it also creates a missing file.
    FILE* file = std::fopen(path.c_str(), "ab+");
    if (!file) return SaveFileNotOpened(task, kDownloadFileOpenFailed, url, savePath, L"DownloadFile");
    CurlTransfer transfer;
    TransferOptions options;
    options.trace = true;
    options.totalTimeoutSeconds = kDownloadTotalSeconds;
    options.maxBodyBytes = limit - resumeFrom;
    options.progress = [task](double a, double b, double c, double d) {
        return DownloadProgressCheck(task, a, b, c, d);
    };
    transfer.SetUp(UrlEncode(url), options);
    curl_easy_setopt(transfer.handle(), CURLOPT_RESUME_FROM_LARGE, resumeFrom);
    // An error page is no part of the file.
    curl_easy_setopt(transfer.handle(), CURLOPT_FAILONERROR, 1L);
    transfer.WriteInto(file);
    const CURLcode code = transfer.Perform();
    std::fclose(file);
    // A file past its bound is no file to resume: nothing of it stays.
    if (transfer.overLimit()) std::filesystem::remove(path, ec);
    CopyErrorText(task->errorText, sizeof task->errorText, transfer.errorText());
    task->finished = 1;
    // This method sets state to 1 on success and otherwise leaves it alone: after a stop it keeps
    // the 3 or 4 written by the progress check, and after another failure the value it had before.
    if (code == CURLE_OK) {
        task->state = 1;
        if (DetailedTransferLog) WriteLog(L"dl ok ===> ", W(url));
        return 0;
    }
    return ReportError(kDownloadFileFailed,
                       CurlDetail(L"url:", url, L" curl:", code, L" error:", transfer.errorText()),
                       L"DownloadFile");
}

int NetworkCtrl::DownloadFile_PIC(const std::string& url, const std::wstring& savePath,
                                  DownloadTaskInfo* task) {
    if (DetailedTransferLog) WriteLog(L"dl pic begin ===> ", W(url));
    const std::string path = WStringToString(savePath);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return SaveFileNotOpened(task, kDownloadPicOpenFailed, url, savePath, L"DownloadFile_PIC");
    CurlTransfer transfer;
    TransferOptions options;
    options.totalTimeoutSeconds = kPictureTotalSeconds;
    options.maxBodyBytes = GetTransferLimits().pictureBytes;
    // Of the stop signals just application exit is checked for a picture; the task's userStop flag
    // and progress fields are not used.
    options.progress = [](double, double, double, double) { return ExitProgressCheck(); };
    transfer.SetUp(url, options);
    curl_easy_setopt(transfer.handle(), CURLOPT_FAILONERROR, 1L);
    transfer.WriteInto(file);
    const CURLcode code = transfer.Perform();
    std::fclose(file);
    task->finished = 1;
    if (code == CURLE_OK) {
        task->state = 1;
        if (DetailedTransferLog) WriteLog(L"dl pic ok ===> ", W(url));
        return 0;
    }
    std::error_code ec;
    // An oversized picture is deleted, while other failures leave a partial file that the next
    // call for the same path overwrites.
    if (transfer.overLimit()) std::filesystem::remove(path, ec);
    CopyErrorText(task->errorText, sizeof task->errorText, transfer.errorText());
    task->state = 2;
    return ReportError(kDownloadPicFailed,
                       CurlDetail(L"url:", url, L" curl: ", code, L" error: ", transfer.errorText()),
                       L"DownloadFile_PIC");
}

// --- Requests --------------------------------------------------------------------------

int NetworkCtrl::GetServerRequest(std::string& url, std::string& reply, bool addRandom, int timeoutSeconds,
                                  bool encode) {
    if (DetailedTransferLog) WriteLog(L"url begin ===> ", W(url));
    // Appends to the caller's own string, for example "&r17=52310", so the address must already
    // have a query, and a retry with the same string grows it again.
    if (addRandom)
        url +=
            "&r" + std::to_string(GetRandomNumber(1, 999)) + "=" + std::to_string(GetRandomNumber(1, 999999));
    std::string response;
    CurlTransfer transfer;
    TransferOptions options;
    options.totalTimeoutSeconds = timeoutSeconds > 0 ? timeoutSeconds : kRequestTotalSeconds;
    options.maxBodyBytes = GetTransferLimits().serviceReplyBytes;
    options.progress = [](double, double, double, double) { return ExitProgressCheck(); };
    transfer.SetUp(PrepareUrl(url, encode), options);
    transfer.CollectInto(response);
    const CURLcode code = transfer.Perform();
    if (code == CURLE_OK) {
        reply = response;
        if (DetailedTransferLog)
            WriteLog(L"url end ===> ", W(url), L"\r\n", L"url receive ===> ", W(response));
        return 0;
    }
    reply.clear();
    return ReportError(kServerRequestFailed,
                       CurlDetail(L"url error:", url, L" curl:", code, L" errormsg:", transfer.errorText()),
                       L"GetServerRequest");
}

int NetworkCtrl::CheckNetWorkIsOK(const std::string& url) {
    // The request appends its random parameter to the string it gets, so it works on a copy. What
    // the service answers does not matter, just that the transfer completes within 8 seconds.
    std::string copy = url;
    std::string reply;
    if (GetServerRequest(copy, reply, true, 8, true) != 0)
        return ReportError(kNetworkCheckFailed, L"CheckNetWorkIsOK");
    return 0;
}

int NetworkCtrl::GetServerRequest_Post_New(const std::string& url, std::string& reply,
                                           const RequestParams& fields, bool encode) {
    const std::string prepared = PrepareUrl(url, encode);
    std::string body;
    std::string maskedBody;
    // Key and value are encoded separately, so "&" or "=" inside a value cannot split a field.
    // Fields a=1 and b=2 give "&a=1&b=2". The second text differs by its empty secret values and
    // is the one that goes to the log.
    for (const auto& [key, value] : fields) {
        const std::string encodedKey = UrlEncodeComponent(key);
        const std::string encodedValue = UrlEncodeComponent(value);
        body += "&" + encodedKey + "=" + encodedValue;
        maskedBody += "&" + encodedKey + "=" + (IsSecretKey(key) ? std::string() : encodedValue);
    }
    if (DetailedTransferLog)
        WriteLogFormat("post new begin===> %s %s \r\n", prepared.c_str(), maskedBody.c_str());

    std::string response;
    CurlTransfer transfer;
    TransferOptions options;
    options.connectTimeoutSeconds = 20;
    options.totalTimeoutSeconds = 30;
    options.maxBodyBytes = GetTransferLimits().formReplyBytes;
    options.progress = [](double, double, double, double) { return ExitProgressCheck(); };
    transfer.SetUp(prepared, options);
    curl_easy_setopt(transfer.handle(), CURLOPT_POST, 1L);
    curl_easy_setopt(transfer.handle(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    // curl keeps the pointer and does not copy the body, so body must stay alive and unchanged
    // until Perform returns.
    curl_easy_setopt(transfer.handle(), CURLOPT_POSTFIELDS, body.c_str());
    transfer.CollectInto(response);
    const CURLcode code = transfer.Perform();
    if (code == CURLE_OK) {
        reply = response;
        if (DetailedTransferLog)
            WriteLogFormat("post new end===> %s %s \r\npost new receive ===> %s \r\n", prepared.c_str(),
                           maskedBody.c_str(), response.c_str());
        return 0;
    }
    // On failure the reply holds curl's error text, so callers must check the return value before
    // parsing it.
    reply = transfer.errorText();
    return ReportError(kServerPostNewFailed,
                       CurlDetail(L"post error:", url, L" curl:", code, L" errormsg:", transfer.errorText()),
                       L"GetServerRequest_Post_New");
}

int NetworkCtrl::GetServerRequest_Post(const std::string& url, std::string& reply,
                                       const RequestParams& fields, int kind, bool encode) {
    const std::string prepared = PrepareUrl(url, encode);
    if (DetailedTransferLog) WriteLog(L"post begin ===> ", W(prepared));
    CurlTransfer transfer;
    TransferOptions options;
    options.connectTimeoutSeconds = 20;
    options.totalTimeoutSeconds = 30;
    options.trace = true;
    options.maxBodyBytes = GetTransferLimits().storeReplyBytes;
    options.progress = [kind](double, double, double, double) { return StoreRequestProgressCheck(kind); };
    transfer.SetUp(prepared, options);

    curl_mime* mime = transfer.NewMime();
    const RequestParams signedFields =
        BuildSignedFields(fields, ReadPackageValue(kAppKeySetting), ReadPackageValue(kSigningSecretSetting));
    for (const auto& [key, value] : signedFields) {
        AddMimeText(mime, key, value);
        if (DetailedTransferLog) WriteLog(W(MaskedField(key, value)));
    }
    std::string response;
    transfer.CollectInto(response);
    const CURLcode code = transfer.Perform();
    if (code == CURLE_OK) {
        reply = response;
        if (DetailedTransferLog)
            WriteLog(L"post end ===> ", W(prepared), L"\r\n", L"post receive ===> ", W(response));
        return 0;
    }
    reply = transfer.errorText();
    return ReportError(kServerPostFailed,
                       CurlDetail(L"post error:", url, L" curl:", code, L" errormsg:", transfer.errorText()),
                       L"GetServerRequest_Post");
}

// --- Upload ----------------------------------------------------------------------------

int NetworkCtrl::UploadFile(const std::string& url, const UploadRequest& request, UploadTaskInfo* task) {
    CurlTransfer transfer;
    TransferOptions options;
    options.noSignals = false;
    options.trace = true;
    options.totalTimeoutSeconds = kUploadTotalSeconds;
    options.maxBodyBytes = GetTransferLimits().uploadReplyBytes;
    options.progress = [task](double a, double b, double c, double d) {
        return UploadProgressCheck(task, a, b, c, d);
    };
    transfer.SetUp(url, options);
    curl_mime* mime = transfer.NewMime();

    // The file part goes first and is not signed.
    if (request.flags & UploadRequest::kFile) {
        const std::string path = WStringToString(request.filePath);
        curl_mimepart* part = curl_mime_addpart(mime);
        curl_mime_name(part, "files");
        // curl reads the file while the transfer runs, so it must stay in place until Perform
        // returns.
        curl_mime_filedata(part, path.c_str());
        WriteLog(L"UPLOAD_FILE: ", request.filePath);
    }
    RequestParams fields;
    // The flag decides, not the value: a flagged empty field is sent and signed as empty text, and
    // an unflagged one is dropped even if filled in.
    const auto add = [&](uint32_t flag, const char* key, const std::string& value) {
        if (request.flags & flag) fields.emplace_back(key, value);
    };
    add(UploadRequest::kTranID, "tranID", WStringToString(request.tranID));
    add(UploadRequest::kUserID, "userID", WStringToString(request.userID));
    add(UploadRequest::kModelName, "mName", request.mName);
    add(UploadRequest::kCategory, "category", WStringToString(request.category));
    add(UploadRequest::kPage, "page", WStringToString(request.page));
    add(UploadRequest::kPageSize, "pageSize", WStringToString(request.pageSize));
    add(UploadRequest::kModelId, "moid", WStringToString(request.moid));
    const RequestParams signedFields =
        BuildSignedFields(fields, ReadPackageValue(kAppKeySetting), ReadPackageValue(kSigningSecretSetting));
    for (const auto& [key, value] : signedFields) {
        AddMimeText(mime, key, value);
        WriteLog(W(MaskedField(key, value)));
    }

    std::string response;
    transfer.CollectInto(response);
    const CURLcode code = transfer.Perform();
    WriteLog(L"Upload Finish,ServerReceive: ", W(response));
    CopyErrorText(task->transferError, sizeof task->transferError, transfer.errorText());

    // Starts away from 0, so an error code that is left unset counts as a failure.
    int errorCode = -999;
    std::string errorText;
    cJSON* root = cJSON_Parse(response.c_str());
    Json_GetData_INT(root, "error_code", errorCode);
    Json_GetData(root, "error", errorText);
    cJSON_Delete(root);
    task->done = 1;
    // Both the transfer and the service must report success. On failure resultCode keeps what the
    // progress check wrote, 3 for a user stop or 4 for an exit.
    if (code != CURLE_OK || errorCode != 0)
        return ReportError(kUploadFailed,
                           CurlCodeText(code) + L";" + W(transfer.errorText()) + L";" + W(errorText),
                           L"UploadFile");
    task->resultCode = 1;
    return 0;
}

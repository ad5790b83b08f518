/*
 * Runs the store's thread shutdown and the request chain that the store operations share. A worker
 * starts only while the stop flag is down; StopWorkers raises the flag, cancels the transfers and
 * then joins. A request goes from StoreRequest through PostStoreRequest to the transport, and its
 * reply counts as usable only after CheckReplyCode has found code 0.
 */
#include "store/store_ctrl.h"

#include <cjson/cJSON.h>

#include <algorithm>

#include "common/account_values.h"
#include "common/json_readers.h"
#include "common/log.h"
#include "common/package_keys.h"
#include "common/service_settings.h"
#include "common/text_conversions.h"
#include "net/server_requests.h"
#include "net/transfer_limits.h"
#include "net/upload_task_info.h"

StoreCtrl::~StoreCtrl() = default;

bool StoreCtrl::StartWorker(std::function<void()> body) {
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        if (m_stopping) return false;
    }
    m_workers.Start(std::move(body));
    return true;
}

void StoreCtrl::StopWorkers() {
    {
        // The flag changes under the mutex that WaitForStop tests it with, so a waiter cannot miss
        // the wake-up between its test and its sleep.
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_stopping = true;
    }
    m_stopChanged.notify_all();
    // A transfer in flight ends at its next progress check instead of being waited out.
    CancelAllTransfers();
    m_workers.Join();
    // Sub-model uploads hold their threads in their records: taken out of the list first, so
    // that a finishing one does not free its record while it is joined here.
    std::vector<UploadTaskInfo*> records;
    LockSpinFlag(&subModelUploadLock);
    records.swap(subModelUploadTasks);
    UnlockSpinFlag(&subModelUploadLock);
    for (UploadTaskInfo* record : records) {
        record->stopRequested = 1;
        // Joining a thread that is not joinable throws, so a record without a running worker goes
        // straight to its delete.
        if (record->worker && record->worker->joinable()) record->worker->join();
        delete record;
    }
}

void StoreCtrl::ResumeWorkers() {
    std::lock_guard<std::mutex> lock(m_stopMutex);
    // Both halves of the stop are undone: the flag that refuses new workers and the cancel that
    // ends transfers.
    m_stopping = false;
    ResumeTransfers();
}

void StoreCtrl::JoinWorkers() {
    m_workers.Join();
}

size_t StoreCtrl::WorkerCount() {
    return m_workers.Count();
}

bool StoreCtrl::WaitForStop(int milliseconds) {
    std::unique_lock<std::mutex> lock(m_stopMutex);
    // The predicate is tested before sleeping, so a stop that began earlier answers true at once,
    // and a spurious wake-up goes back to waiting.
    return m_stopChanged.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                  [this] { return m_stopping; });
}

std::string StoreCtrl::StoreRequestUrl(const std::string& operation) {
    std::string base;
    GetServiceSetting(kStoreApiBaseSetting, base);
    if (!base.empty() && base.back() != '/') base += '/';
    return base + kStoreApiPath + operation;
}

RequestParams StoreCtrl::AccountFields() {
    std::string tranID;
    std::string userID;
    AccountValues& account = AccountValuesInUse();
    if (account.LoggedIn()) {
        account.LoadTranIDFromConfig(tranID);
        account.LoadUserIDFromConfig(userID);
    }
    return {{"tranID", tranID}, {"userID", userID}};
}

int StoreCtrl::PostStoreRequest(const std::string& operation, const RequestParams& fields, int kind,
                                std::string& reply) {
    // Emptied first, so a failure log cannot show text left from an earlier request.
    reply.clear();
    return SendRequestToServer_Post(StoreRequestUrl(operation), reply, fields, kind, 1);
}

void StoreCtrl::LogRequestFailure(const std::wstring& label, const std::wstring& idName,
                                  const std::string& id, const std::string& reply) {
    WriteLog(label, L" ERROR\uFF0C", idName, L": ", StringToWString(id), L" Receive:",
             StringToWString(reply));
}

bool StoreCtrl::CheckReplyCode(const std::string& reply, const std::wstring& label, int* code,
                               std::string* message, const wchar_t* lead) {
    int errorCode = -1;
    Json_GetData_INT(reply, "error_code", errorCode);
    // Handed out before the success test, so the caller receives the 0 as well; `message` is
    // written only on failure.
    if (code != nullptr) *code = errorCode;
    if (errorCode == 0) return true;
    std::string error;
    Json_GetData(reply, "error", error);
    WriteLog(label, lead, IntToWString(errorCode), L" errorMsg: ", StringToWString(error));
    if (message != nullptr) *message = error;
    return false;
}

bool StoreCtrl::StoreRequest(const std::string& operation, const RequestParams& fields, int kind,
                             const std::wstring& label, const std::wstring& idName, const std::string& id,
                             std::string& reply) {
    if (PostStoreRequest(operation, fields, kind, reply) != 0) {
        LogRequestFailure(label, idName, id, reply);
        return false;
    }
    return CheckReplyCode(reply, label);
}

bool StoreCtrl::IsValidStoreId(const std::string& id) {
    // Signs, dots and slashes fail too, so an id such as "../7" cannot lead a file name out of its
    // folder.
    return !id.empty() && id.size() <= 20 &&
           std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

/*
 * Ends an upload task's worker together with its record and turns the task's shared state into a
 * row for display.
 */
#include "net/upload_task_info.h"

#include <cwchar>

UploadTaskInfo::~UploadTaskInfo() {
    if (!worker || !worker->joinable()) return;
    // A thread cannot join itself, so a worker that destroys its own record detaches.
    if (worker->get_id() == std::this_thread::get_id())
        worker->detach();
    else
        worker->join();
}

void UploadTaskInfo::CopyProgress(std::wstring& sent, std::wstring& total) {
    std::lock_guard<std::mutex> lock(progressLock);
    sent = sentText;
    total = totalText;
}

int32_t UploadTaskInfo::UploadStateOf(bool done, int32_t resultCode, const std::wstring& totalText) {
    if (done) return resultCode == 1 ? 3 : 4;
    // "0", an empty text or one without a number reads as 0 and gives state 1.
    return std::wcstod(totalText.c_str(), nullptr) <= 0 ? 1 : 2;
}

void UploadTaskInfo::ReadProgress(PublishRow& row) {
    row.name = name;
    CopyProgress(row.sentText, row.totalText);
    row.uploadState = UploadStateOf(done.load() != 0, resultCode.load(), row.totalText);
}

#include "store/upload_task_info.h"

UploadTaskInfo::~UploadTaskInfo() {
    if (!worker || !worker->joinable()) return;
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

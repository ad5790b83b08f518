#pragma once
// The record of one upload task of the model store: the user's stop request reaches the
// running transfer through it, and the transfer's progress and result come back. The
// sub-model publishing fields belong to the publishing steps.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "net/publish_row.h"

// Publishing state of a sub-model.
enum SubModelPublishState : int32_t {
    kSubModelSelected = 0,
    kSubModelPreparing = 1,
    kSubModelQueued = 2,
    kSubModelUploading = 3,
    kSubModelFailed = 4,
};

struct UploadTaskInfo {
    UploadTaskInfo() = default;
    // The worker must have been joined already, or be the thread destroying the record.
    ~UploadTaskInfo();
    UploadTaskInfo(const UploadTaskInfo&) = delete;
    UploadTaskInfo& operator=(const UploadTaskInfo&) = delete;

    std::atomic<uint8_t> done{0};
    std::atomic<uint8_t> stopRequested{0};
    // 0 none yet, 1 uploaded, 3 stopped by the user, 4 stopped at application exit,
    // 5 packaging failed or stopped, 10 exported model missing.
    std::atomic<int32_t> resultCode{0};
    char transferError[256] = {};
    std::wstring sentText = L"0";
    std::wstring totalText = L"0";
    std::string name = "no name";
    std::string uploadId;
    std::atomic<uint8_t> progressReady{1};
    std::string modelId;
    std::wstring sourceFile;
    std::wstring exportedModel;
    std::wstring jpegFile;
    std::atomic<int32_t> publishState{kSubModelSelected};
    std::wstring zipFile;
    std::unique_ptr<std::thread> worker;

    // Held by the transfer while it rewrites sentText and totalText, and by a reader while
    // it copies them.
    std::mutex progressLock;

    // The two progress texts as one consistent pair.
    void CopyProgress(std::wstring& sent, std::wstring& total);
    // The upload page's view of the task: name, the progress texts (one consistent pair,
    // taken under progressLock, so no wait on progressReady is needed) and the upload
    // state: when done 3 if uploaded else 4; otherwise 1 while nothing is to be sent yet,
    // else 2. Index and publishState are left as they are.
    void ReadProgress(PublishRow& row);
    static int32_t UploadStateOf(bool done, int32_t resultCode, const std::wstring& totalText);
};

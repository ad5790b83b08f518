#pragma once
// The bounds of every transfer of the HTTP client. No real reply, picture or model comes
// near them: they only keep a broken or hostile server from filling the memory or the disk,
// or from holding a transfer (and the thread waiting on it) for ever. A transfer over a
// bound fails with the reason in its error text and leaves nothing half-written.

#include <cstdint>

// Redirects one transfer follows: our services and their file hosts use one or two.
inline constexpr long kMaxRedirects = 8;

// Replies kept whole in memory. The largest real ones are the printer parameter lists of
// the cloud service and a store list page, a few hundred KiB each.
inline constexpr int64_t kMaxServiceReplyBytes = 16LL << 20;  // cloud GET requests
inline constexpr int64_t kMaxStoreReplyBytes = 16LL << 20;    // signed store posts
inline constexpr int64_t kMaxFormReplyBytes = 16LL << 20;     // plain form posts
// Uploads and tickets answer with a short status object.
inline constexpr int64_t kMaxUploadReplyBytes = 1LL << 20;

// Thumbnails, detail pictures and news pictures: the store accepts pictures of less than
// 4 MiB, the news pictures are smaller still.
inline constexpr int64_t kMaxPictureBytes = 32LL << 20;

// A model archive whose size the store did not give. The store's largest models are a few
// hundred MiB.
inline constexpr int64_t kMaxModelDownloadBytes = 2LL << 30;
// A model archive of a known size may exceed it by this much: the store's figure is that
// of the model file, and a stored (uncompressed) member adds its zip headers.
inline constexpr int64_t kModelDownloadSlackBytes = 1LL << 20;
// The download bound of an archive the store gave `expected` bytes for (0 or less:
// unknown): the size plus a quarter plus the slack, never above kMaxModelDownloadBytes.
int64_t ModelDownloadLimit(int64_t expected);

// Whole-transfer times of the transfers that have none of their own: a server that keeps
// sending (or stalls) cannot hold them past these.
inline constexpr long kPictureTotalSeconds = 120;
inline constexpr long kDownloadTotalSeconds = 4 * 3600;
inline constexpr long kUploadTotalSeconds = 4 * 3600;
inline constexpr long kRequestTotalSeconds = 60;

// The bounds in force; tests lower them so that a test never has to send hundreds of MiB.
struct TransferLimits {
    int64_t serviceReplyBytes = kMaxServiceReplyBytes;
    int64_t storeReplyBytes = kMaxStoreReplyBytes;
    int64_t formReplyBytes = kMaxFormReplyBytes;
    int64_t uploadReplyBytes = kMaxUploadReplyBytes;
    int64_t pictureBytes = kMaxPictureBytes;
    int64_t modelDownloadBytes = kMaxModelDownloadBytes;
};
TransferLimits GetTransferLimits();
void SetTransferLimits(const TransferLimits& limits);

// Every transfer in flight and every one started later ends at its next progress check
// (the application is closing). Tests put it back with ResumeTransfers.
void CancelAllTransfers();
void ResumeTransfers();
bool TransfersCancelled();

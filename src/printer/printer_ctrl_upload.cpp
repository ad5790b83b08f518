// Task upload to network-generation printers: a header word with the size, the file in blocks
// with a CRC-32 each, acknowledged with the printer's received total, and an end word; then,
// for several files, the word that makes them one job. The file is streamed, never held whole.

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "common/error_code.h"
#include "common/le_codec.h"
#include "common/local_config.h"
#include "common/log.h"
#include "common/text_conversions.h"
#include "printer/link/link_transport.h"
#include "printer/network_word.h"
#include "printer/printer_ctrl.h"
#include "printer/printer_ctrl_wrap.h"

namespace {

constexpr int kBlockHeader = 10;
constexpr int kNetworkBlock = 4085;
constexpr int kFallbackBlock = 244;
constexpr int kBlockTries = 5;
constexpr int32_t kCopiesFlagVersion = 0x10501;

std::mutex g_timesMutex;
TaskUploadTimes g_lastTimes;

using Clock = std::chrono::steady_clock;

int64_t NanosSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File OpenTask(const std::wstring& path) {
    return File(std::fopen(WStringToString(path).c_str(), "rb"));
}

int UsbBlockSize() {
    int level = TaskUploadBlockLevel;
    if (level < 0) level = 0;
    if (level > 3) level = 3;
    return (256 << level) - 1 - 11;
}

void LogBlockFailure(int code) {
    WriteLog(L"error ===> ", CErrorCode::instance()->GetErrorCodeText(code));
}

}  // namespace

TaskUploadTimes LastTaskUploadTimes() {
    std::lock_guard<std::mutex> lock(g_timesMutex);
    return g_lastTimes;
}

bool PrinterCtrl::IsWifiMode() {
    return GetWifiMode() == 1;
}

int PrinterCtrl::StartToSendTask(const std::wstring& path, TaskSendProgress& progress, int copies) {
    const wchar_t* name = L"StartToSendTask";
    m_sending.store(1);
    if (!TryLock(name)) {
        m_sending.store(0);
        return ReportError(-2, name);
    }
    const int result = Task_SendTask(path, progress, IsWifiMode(), copies, -1, 1);
    std::this_thread::sleep_for(Timings().uploadEndPause);
    Unlock(name);
    m_sending.store(0);
    return result == 0 ? 0 : ReportError(result, name);
}

int PrinterCtrl::StartToSendMultiTasks(const std::vector<std::wstring>& paths, TaskSendProgress& progress) {
    const wchar_t* name = L"StartToSendMultiTasks";
    m_sending.store(1);
    if (!TryLock(name)) {
        m_sending.store(0);
        return ReportError(-2, name);
    }
    const int result = Task_SendTasks(paths, progress, IsWifiMode());
    Unlock(name);
    m_sending.store(0);
    return result == 0 ? 0 : ReportError(result, name);
}

int PrinterCtrl::Task_SendTasks(const std::vector<std::wstring>& paths, TaskSendProgress& progress,
                                bool networkMode) {
    const int count = static_cast<int>(paths.size());
    for (int i = 0; i < count; ++i) {
        const int result = Task_SendTask(paths[i], progress, networkMode, 1, i, count);
        if (result != 0) return ReportError(result, L"Task_SendTasks");
    }
    return 0;
}

int PrinterCtrl::Task_SendTask(const std::wstring& path, TaskSendProgress& progress, bool networkMode,
                               int copies, int index, int count) {
    const wchar_t* name = L"Task_SendTask";
    const Clock::time_point started = Clock::now();
    TaskUploadTimes times;
    int32_t version = -1;
    if (Wendlo_GetSysVar(256, version) != 0) version = -1;

    int64_t size = 0;
    {
        File file = OpenTask(path);
        if (!file) return ReportError(-1006, path, name);
        std::fseek(file.get(), 0, SEEK_END);
        size = std::ftell(file.get());
    }
    std::printf("filesize:%d\n", static_cast<int>(size));

    const std::string time = WordTimeText();
    WriteLogA("wifi===========================Get current time:", time);
    const WordReply header = ExchangeWord(
        NetworkWord(0x3C).U32(static_cast<uint32_t>(size)).Field(time, 32).Field(WordOwnerName(), 32));
    if (!header.sent) return ReportError(-502, name);
    if (header.length <= 5) return ReportError(-501, name);
    const int32_t accepted = header.Result();
    if (accepted == kQuietResult) return kQuietResult;
    if (accepted != 0 && accepted != 1) return ReportError(accepted, name);

    File file = OpenTask(path);
    if (!file) return ReportError(-1006, path, name);
    int blockSize = networkMode ? kNetworkBlock : UsbBlockSize();
    std::vector<uint8_t> word(kBlockHeader + kNetworkBlock);
    word[0] = 'E';
    word[1] = 0x3E;
    int64_t total = 0;
    bool blockFailed = false;
    for (;;) {
        const size_t got =
            std::fread(word.data() + kBlockHeader, 1, static_cast<size_t>(blockSize), file.get());
        if (got == 0) break;
        const uint32_t crc =
            static_cast<uint32_t>(crc32(0, word.data() + kBlockHeader, static_cast<uInt>(got)));
        zq::le::PutU32(word.data() + 2, static_cast<uint32_t>(got));
        zq::le::PutU32(word.data() + 6, crc);
        WordReply reply;
        const Clock::time_point exchange = Clock::now();
        for (int attempt = 0; attempt < kBlockTries && !reply.sent; ++attempt) {
            reply = ExchangeWord(word.data(), static_cast<int>(kBlockHeader + got));
            if (!reply.sent) {
                --TaskUploadBlockLevel;
                blockSize = kFallbackBlock;
            }
        }
        times.blockExchangeNanos += NanosSince(exchange);
        ++times.blocks;
        if (!reply.sent) {
            blockFailed = true;
            LogBlockFailure(-1600);
            break;
        }
        const int32_t printerTotal = reply.Result(-1600);
        if (printerTotal == total + static_cast<int64_t>(got)) {
            total = printerTotal;
            progress.scale.store(100);
            const double percent =
                index < 0 ? total * 100.0 / size : index * 100.0 / count + total * (100.0 / count) / size;
            progress.percent.store(static_cast<int32_t>(percent));
            if (progress.cancel.load() == 1) break;
            continue;
        }
        if (printerTotal == 0) break;
        blockFailed = true;
        LogBlockFailure(printerTotal > 0 ? -1600 : printerTotal);
        break;
    }
    file.reset();
    times.bytes = total;

    const bool cancelled = progress.cancel.load() != 0;
    const bool abandoned = blockFailed || cancelled;
    NetworkWord endWord(index < 0 ? 0x3D : 0x3F);
    if (index < 0) {
        endWord.Byte(abandoned ? 2 : version > kCopiesFlagVersion ? static_cast<uint8_t>(copies + 64) : 1);
    } else {
        std::wstring base, extension;
        SplitFileName(path, base, extension);
        endWord.Byte(abandoned ? 0xFF : static_cast<uint8_t>(index))
            .Text(WStringToString(base + L"." + extension))
            .Byte(0);
    }
    const WordReply end = ExchangeWord(endWord);
    int result;
    if (!end.sent) {
        result = -504;
    } else if (cancelled) {
        result = -1602;
    } else {
        result = end.Result();
        // A printer that takes an abandoned upload calmly must not turn it into a success.
        if (blockFailed && (result == 0 || result == kQuietResult))
            result = -1600;
        else if (result == 0 && index < 0)
            result = GetOperateExitCode(317, 600);
    }
    times.totalNanos = NanosSince(started);
    {
        std::lock_guard<std::mutex> lock(g_timesMutex);
        g_lastTimes = times;
    }
    return result == 0 ? 0 : ReportError(result, name);
}

int PrinterCtrl::Job_CreateByTask(int taskCount, int copies) {
    const wchar_t* name = L"Job_CreateByTask";
    const std::string time = WordTimeText();
    WriteLogA("wifi===========================Get current time:", time);
    const WordReply reply = ExchangeWord(NetworkWord(0x40)
                                             .Byte(static_cast<uint8_t>(taskCount))
                                             .Byte(static_cast<uint8_t>(copies))
                                             .Field(time, 32)
                                             .Field(WordOwnerName(), 32));
    if (!reply.sent) return ReportError(-502, name);
    if (reply.length <= 5) return ReportError(-501, name);
    int result = reply.Result();
    if (result == 0) result = GetOperateExitCode(318, 30);
    return result == 0 ? 0 : ReportError(result, name);
}

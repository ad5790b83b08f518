#include "printer/network_word.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "common/hex_codecs.h"
#include "common/le_codec.h"
#include "common/text_conversions.h"
#include "printer/link/link_transport.h"
#include "printer/task_send_progress.h"

namespace {

std::mutex g_ownerMutex;
std::wstring& StoredOwner() {
    static std::wstring name;
    return name;
}

}  // namespace

void SetJobOwnerName(const std::wstring& name) {
    std::lock_guard<std::mutex> lock(g_ownerMutex);
    StoredOwner() = name;
}

std::wstring JobOwnerName() {
    std::lock_guard<std::mutex> lock(g_ownerMutex);
    return StoredOwner();
}

NetworkWord& NetworkWord::I32(int32_t value) {
    return U32(static_cast<uint32_t>(value));
}

NetworkWord& NetworkWord::U32(uint32_t value) {
    uint8_t b[4];
    zq::le::PutU32(b, value);
    m_bytes.insert(m_bytes.end(), b, b + 4);
    return *this;
}

NetworkWord& NetworkWord::Byte(uint8_t value) {
    m_bytes.push_back(value);
    return *this;
}

NetworkWord& NetworkWord::Field(std::string_view text, size_t width) {
    const size_t n = std::min(text.size(), width);
    m_bytes.insert(m_bytes.end(), text.begin(), text.begin() + static_cast<long>(n));
    m_bytes.insert(m_bytes.end(), width - n, 0);
    return *this;
}

NetworkWord& NetworkWord::Text(std::string_view text) {
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    return *this;
}

int32_t WordReply::Result(int32_t shortValue) const {
    return length >= 10 ? zq::le::GetI32(bytes.data() + 6) : shortValue;
}

std::string WordReply::Text() const {
    if (length <= 6) return {};
    const int32_t stated = zq::le::GetI32(bytes.data() + 2);
    const size_t available = static_cast<size_t>(length - 6);
    const size_t limit = stated < 0 ? 0 : std::min(static_cast<size_t>(stated), available);
    const char* start = reinterpret_cast<const char*>(bytes.data() + 6);
    return std::string(start, std::find(start, start + limit, '\0'));
}

WordReply ExchangeWord(const uint8_t* bytes, int length) {
    WordReply reply;
    reply.length = kWordReplyCapacity;
    reply.sent = SendRawCmd(bytes, reply.bytes.data(), length, reply.length) == 1;
    if (!reply.sent) reply.length = 0;
    return reply;
}

WordReply ExchangeWord(const NetworkWord& word) {
    return ExchangeWord(word.Bytes().data(), static_cast<int>(word.Bytes().size()));
}

std::string WordTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local));
}

std::string WordOwnerName() {
    const std::string name = WStringToString(JobOwnerName());
    return name.size() <= 31 ? name : TruncateUtf8String(name, 30);
}

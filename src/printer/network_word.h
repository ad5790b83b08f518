#pragma once
// Network-generation command words: "E", a command id and little-endian arguments, exchanged
// through the link's raw command, and the reply layout they share (bytes 2-5 the data length,
// data from byte 6). Private to the printer facade's sources.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kWordReplyCapacity = 4096;
// The command area of a word: a text argument holds at most this many bytes.
inline constexpr size_t kWordTextLimit = kWordReplyCapacity - 2;

class NetworkWord {
public:
    explicit NetworkWord(uint8_t id) : m_bytes{'E', id} {}
    NetworkWord& I32(int32_t value);
    NetworkWord& U32(uint32_t value);
    NetworkWord& Byte(uint8_t value);
    // A fixed field of `width` bytes, filled with NUL after the text.
    NetworkWord& Field(std::string_view text, size_t width);
    NetworkWord& Text(std::string_view text);
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

struct WordReply {
    bool sent = false;  // false: the transport failed
    int length = 0;     // bytes received
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kWordReplyCapacity, 0);

    // The i32 at byte 6 when it was received, else `shortValue`.
    int32_t Result(int32_t shortValue = -501) const;
    // Data from byte 6 up to the stated length or the first NUL, within what was received.
    std::string Text() const;
};

WordReply ExchangeWord(const NetworkWord& word);
WordReply ExchangeWord(const uint8_t* bytes, int length);

// The local time as "YYYY-MM-DD hh:mm:ss".
std::string WordTimeText();
// The owner name as UTF-8, at most 31 bytes of whole characters (30 when it had to be cut).
std::string WordOwnerName();

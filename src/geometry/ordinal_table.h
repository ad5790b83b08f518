#pragma once
// OrdinalTable: a pass's table of facet ordinals, -1 (none) or -2 (not set yet), each entry
// in three bytes while the ordinals fit (up to sixteen million facets), else four. The
// neighbour table, three entries per facet, is the largest thing the surface preparation and
// the repair's regrouping hold: a million facets' table takes 9 MB instead of 12. The room is
// a WorkTable's, so a large table is mapped and given back whole.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "geometry/work_table.h"

class OrdinalTable {
public:
    OrdinalTable() = default;
    // `n` entries, all -2, for ordinals below `limit`.
    OrdinalTable(std::size_t n, std::size_t limit) {
        reserve(n, limit);
        m_nSize = n;
    }

    // Empty, with room for `n` entries (push_back) holding ordinals below `limit`.
    void reserve(std::size_t n, std::size_t limit) {
        // Stored as the value + 2: 0 (not set) up to limit + 1.
        m_nWidth = limit + 1 <= kThreeByteMost ? 3 : 4;
        m_nMask = m_nWidth == 3 ? kThreeByteMost : 0xFFFFFFFFu;
        m_nSize = 0;
        m_nCapacity = n;
        // An entry is read as the 4 bytes from its first one: the last needs one past it.
        m_Bytes.assign(n * m_nWidth + 1, 0);
    }

    std::size_t size() const { return m_nSize; }
    std::size_t capacity() const { return m_nCapacity; }
    bool empty() const { return m_nSize == 0; }
    // Keeps the room, as a vector's clear does.
    void clear() { m_nSize = 0; }
    void swap(OrdinalTable& other) noexcept {
        m_Bytes.swap(other.m_Bytes);
        std::swap(m_nWidth, other.m_nWidth);
        std::swap(m_nMask, other.m_nMask);
        std::swap(m_nSize, other.m_nSize);
        std::swap(m_nCapacity, other.m_nCapacity);
    }

    // The entries as a loop reads or writes them, held apart from the table: a loop's stores
    // (a byte may alias anything) would otherwise have it read the table's fields again.
    struct Reader {
        const std::uint8_t* data;
        std::size_t width;
        std::uint32_t mask;

        std::int32_t operator[](std::size_t i) const {
            std::uint32_t word;
            std::memcpy(&word, data + i * width, sizeof word);
            return static_cast<std::int32_t>(word & mask) - 2;
        }
        void Prefetch(std::size_t i) const { __builtin_prefetch(data + i * width); }
    };
    struct Writer {
        std::uint8_t* data;
        std::size_t width;
        std::uint32_t mask;

        // `value` from -2 up to the limit less one; i below the room.
        void Set(std::size_t i, std::int32_t value) const {
            std::uint8_t* at = data + i * width;
            std::uint32_t word;
            std::memcpy(&word, at, sizeof word);
            word = (word & ~mask) | static_cast<std::uint32_t>(value + 2);
            std::memcpy(at, &word, sizeof word);
        }
        // Writes entries from i on in order, and nothing past them but the next one's first
        // byte: the byte beyond an entry needs no keeping.
        void Append(std::size_t i, std::int32_t value) const {
            const auto word = static_cast<std::uint32_t>(value + 2);
            std::memcpy(data + i * width, &word, sizeof word);
        }
    };
    Reader Read() const { return Reader{m_Bytes.data(), m_nWidth, m_nMask}; }
    Writer Write() { return Writer{m_Bytes.data(), m_nWidth, m_nMask}; }

    std::int32_t operator[](std::size_t i) const { return Read()[i]; }
    void Set(std::size_t i, std::int32_t value) { Write().Set(i, value); }
    // Within the room reserved.
    void push_back(std::int32_t value) { Write().Append(m_nSize++, value); }
    // Entries appended through a Writer from the size on: they count from now.
    void Appended(std::size_t n) { m_nSize += n; }

private:
    static constexpr std::uint32_t kThreeByteMost = 0xFFFFFF;

    WorkTable<std::uint8_t> m_Bytes;
    std::size_t m_nWidth = 3;
    std::uint32_t m_nMask = kThreeByteMost;
    std::size_t m_nSize = 0;
    std::size_t m_nCapacity = 0;
};

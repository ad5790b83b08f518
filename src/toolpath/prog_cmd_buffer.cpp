/*
 * Queues program records from a producer to a consumer, either in a fixed ring or, when no
 * capacity is set, in a growing list under a mutex. The ring takes one writer and one reader: each
 * advances its own running count, and a count modulo the capacity gives the slot. Put waits while
 * the ring is full, and Get waits until a record arrives or the finished flag is set. Records
 * already read stay available for stepping back, within the reserve in the ring and without limit
 * in the list. Allocate and Reset replace the storage, so they must not run while either side is
 * active.
 */
#include "toolpath/prog_cmd_buffer.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {
constexpr auto kPollInterval = std::chrono::milliseconds(10);
constexpr int kProgressVariable = 210;
}  // namespace

// A size of zero or less leaves the buffer in list mode and returns 0. The reserve is at most n -
// 100: 1000 records with b = 200 reserve 200, but 50 records with b = 20 reserve none.
int ProgCmdBuffer::Allocate(int n, int b) {
    Reset();
    if (n <= 0) return 0;
    m_Ring.resize(static_cast<std::size_t>(n));
    for (auto& cmd : m_Ring) ProgCmd::Randomize(cmd);
    m_nCapacity = n;
    // A negative reserve would let the writer run past unread records.
    m_nReserve = std::clamp(std::min(b, n - 100), 0, n - 1);
    return n;
}

void ProgCmdBuffer::Reset() {
    m_nCapacity = 0;
    m_nReadCount.store(0);
    m_nWriteCount.store(0);
    m_Ring.clear();
    m_Ring.shrink_to_fit();
    {
        const std::lock_guard lock(m_ListMutex);
        m_List.clear();
        m_nListCursor = 0;
    }
    m_bFinished.store(0);
}

void ProgCmdBuffer::Put(const ProgCmd& cmd) {
    if (m_nCapacity <= 0) {
        const std::lock_guard lock(m_ListMutex);
        m_List.push_back(cmd);
        return;
    }
    const int written = m_nWriteCount.load(std::memory_order_relaxed);
    // With capacity 1000, reserve 200 and 500 records read, writing stops at count 1300. The last
    // write reused the slot of record 299, so the 200 records 300 to 499 can still be read again.
    while (written >= m_nCapacity + m_nReadCount.load(std::memory_order_acquire) - m_nReserve)
        std::this_thread::sleep_for(kPollInterval);
    m_Ring[static_cast<std::size_t>(written % m_nCapacity)] = cmd;
    // The lock is only tried: if GetMarkerValue holds it, the marker is not listed, but the record
    // is still queued.
    if (cmd.m_nCode == ProgCmd::kSetVar && cmd.GetInt(1) == kProgressVariable &&
        (m_MarkerLock.fetch_or(1, std::memory_order_acquire) & 1) == 0) {
        m_Markers.emplace_back(written, cmd.GetInt(2));
        m_MarkerLock.fetch_and(0, std::memory_order_release);
    }
    // Published only after the slot is filled; the release pairs with the acquire in TakeRing, so
    // the reader never sees a half-written record.
    m_nWriteCount.store(written + 1, std::memory_order_release);
}

int ProgCmdBuffer::TakeRing(ProgCmd& out) {
    const int read = m_nReadCount.load(std::memory_order_relaxed);
    if (read >= m_nWriteCount.load(std::memory_order_acquire)) return 0;
    out = m_Ring[static_cast<std::size_t>(read % m_nCapacity)];
    // Advancing the count lets the writer reuse slots, so the copy has to be finished first.
    m_nReadCount.store(read + 1, std::memory_order_release);
    return 1;
}

int ProgCmdBuffer::TakeList(ProgCmd& out) {
    const std::lock_guard lock(m_ListMutex);
    if (m_nListCursor >= m_List.size()) return 0;
    // Moves a cursor instead of removing the record, which is what lets Rewind and RewindList
    // deliver it again.
    out = m_List[m_nListCursor++];
    return 1;
}

int ProgCmdBuffer::Get(ProgCmd& out) {
    for (;;) {
        // The finished flag is read before looking for a record, so records put before
        // the flag are always delivered first.
        const bool finished = IsFinished();
        if ((m_nCapacity > 0 ? TakeRing(out) : TakeList(out)) != 0) return 1;
        if (finished) return 0;
        std::this_thread::sleep_for(kPollInterval);
    }
}

int ProgCmdBuffer::TryGet(ProgCmd& out) {
    return m_nCapacity > 0 ? TakeRing(out) : TakeList(out);
}

int ProgCmdBuffer::Rewind(int n) {
    if (m_nCapacity > 0) {
        // Records further back than the reserve may already be overwritten, so such a request is
        // refused and moves nothing.
        if (n > m_nReserve) return 0;
        const int read = m_nReadCount.load(std::memory_order_relaxed);
        if (read > n) {
            m_nReadCount.store(read - n, std::memory_order_release);
            return n;
        }
        // Fewer than n records were read, or exactly n: after 3 reads, Rewind(5) goes to the start
        // and returns 3.
        m_nReadCount.store(0, std::memory_order_release);
        return read;
    }
    if (n <= 0) return 0;
    const std::lock_guard lock(m_ListMutex);
    const int steps = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(n), m_nListCursor));
    m_nListCursor -= static_cast<std::size_t>(steps);
    return steps;
}

int ProgCmdBuffer::SeekBackToSegment(int index) {
    if (m_nCapacity > 0) {
        auto at = [this](int i) -> const ProgCmd& {
            return m_Ring[static_cast<std::size_t>(i % m_nCapacity)];
        };
        if (index >= 0 && at(index).m_nCode == ProgCmd::kSegment) {
            m_nReadCount.store(index + 1, std::memory_order_release);
            return 1;
        }
        int found = 0;
        for (int i = index - 1; i > 0; i -= 2) {
            if (at(i).m_nCode == ProgCmd::kSegment) {
                found = i;
                break;
            }
        }
        m_nReadCount.store(found, std::memory_order_release);
        return 1;
    }
    const std::lock_guard lock(m_ListMutex);
    if (index < 0 || static_cast<std::size_t>(index) >= m_List.size()) return 0;
    // The cursor lands just after the nearest segment before index: with segments at 4 and 7,
    // index 9 gives cursor 8. With none it stays 1.
    std::size_t cursor = 1;
    for (int i = index - 1; i >= 0; --i) {
        if (m_List[static_cast<std::size_t>(i)].m_nCode == ProgCmd::kSegment) {
            cursor = static_cast<std::size_t>(i) + 1;
            break;
        }
    }
    m_nListCursor = std::min(cursor, m_List.size());
    return 1;
}

int ProgCmdBuffer::GetMarkerValue(int index) {
    // Does not wait for a busy lock but repeats the previous answer.
    if ((m_MarkerLock.fetch_or(1, std::memory_order_acquire) & 1) != 0) return m_nLastMarkerValue;
    int value = 0;
    std::size_t last = 0;
    bool found = false;
    for (std::size_t i = 0; i < m_Markers.size() && m_Markers[i].first <= index; ++i) {
        last = i;
        found = true;
    }
    if (found) {
        value = m_Markers[last].second;
        // Drops the markers before the match but keeps the match itself, so asking again gives the
        // same value. With markers at 10, 50 and 90, index 60 picks 50 and drops 10.
        m_Markers.erase(m_Markers.begin(), m_Markers.begin() + static_cast<std::ptrdiff_t>(last));
    }
    m_nLastMarkerValue = value;
    m_MarkerLock.fetch_and(0, std::memory_order_release);
    return value;
}

std::deque<ProgCmd>* ProgCmdBuffer::GetList() {
    // The pointer bypasses the list mutex, so the caller must make sure no other thread uses the
    // list meanwhile.
    return m_nCapacity <= 0 ? &m_List : nullptr;
}

void ProgCmdBuffer::ClearList() {
    m_nReadCount.store(0);
    const std::lock_guard lock(m_ListMutex);
    m_List.clear();
    m_nListCursor = 0;
}

void ProgCmdBuffer::ResetCounts() {
    m_nReadCount.store(0);
    m_nWriteCount.store(0);
}

void ProgCmdBuffer::RewindList() {
    const std::lock_guard lock(m_ListMutex);
    m_nListCursor = 0;
}

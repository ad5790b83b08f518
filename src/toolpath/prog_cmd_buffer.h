#pragma once
// The record buffer between a program producer (the job code generator) and a sender.
//
// List mode (capacity 0): every record is kept in order. A reader may take records while
// the producer still appends, so the list and its cursor are guarded by a mutex.
// Ring mode (capacity > 0): a single-producer single-consumer queue of `capacity` slots.
// The writer never overwrites the last `reserve` records that the reader has taken, so the
// reader can step back over them (Rewind, SeekBackToSegment). Both sides poll with 10 ms
// sleeps.

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "toolpath/prog_cmd.h"

class ProgCmdBuffer {
public:
    ProgCmdBuffer() = default;
    ProgCmdBuffer(const ProgCmdBuffer&) = delete;
    ProgCmdBuffer& operator=(const ProgCmdBuffer&) = delete;

    // n = 0 selects list mode and returns 0; n > 0 makes a ring of n records and returns n.
    // The reserve is min(b, n - 100), kept within [0, n - 1].
    int Allocate(int n, int b);
    void Reset();

    // Ring mode blocks while the ring is full.
    void Put(const ProgCmd& cmd);
    // Blocks until a record is there; 0 once the producer has finished and all is taken.
    int Get(ProgCmd& out);
    // As Get, but answers 0 at once when no record is available.
    int TryGet(ProgCmd& out);
    int Rewind(int n);
    int SeekBackToSegment(int index);
    // The value of the last progress marker (6, 210, value) put at or before `index`.
    int GetMarkerValue(int index);

    // The record list in list mode, else null. A deque: a job's millions of records grow it
    // without being copied, and the senders take them from the front.
    std::deque<ProgCmd>* GetList();
    void ClearList();
    // Read and write counts back to 0 (ring mode), before a program is loaded again.
    void ResetCounts();

    void SetFinished() { m_bFinished.store(1, std::memory_order_release); }
    bool IsFinished() const { return m_bFinished.load(std::memory_order_acquire) != 0; }
    void RewindList();

    int GetCapacity() const { return m_nCapacity; }
    int GetReserve() const { return m_nReserve; }
    int GetReadCount() const { return m_nReadCount.load(std::memory_order_acquire); }
    int GetWriteCount() const { return m_nWriteCount.load(std::memory_order_acquire); }

private:
    int TakeRing(ProgCmd& out);
    int TakeList(ProgCmd& out);

    std::mutex m_ListMutex;  // guards m_List and m_nListCursor
    std::deque<ProgCmd> m_List;
    std::vector<ProgCmd> m_Ring;
    int m_nCapacity = 0;
    int m_nReserve = 0;
    // Each count is written by one side and read by the other.
    std::atomic<int> m_nReadCount{0};
    std::atomic<int> m_nWriteCount{0};
    std::atomic<int> m_bFinished{0};
    std::size_t m_nListCursor = 0;

    // Bit 0 set while the marker list is in use; neither side waits for it.
    std::atomic<std::uint64_t> m_MarkerLock{0};
    std::deque<std::pair<int, int>> m_Markers;  // (write count at the time, value)
    int m_nLastMarkerValue = 0;
};

#include "toolpath/prog_cmd_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

ProgCmd Rec(int code, int a = 0, int b = 0) {
    ProgCmd c;
    c.m_nCode = code;
    c.SetInt(1, a);
    c.SetInt(2, b);
    return c;
}

// Waits (bounded) until cond holds; for states another thread reaches.
template <class F>
bool WaitFor(F cond) {
    for (int i = 0; i < 2000 && !cond(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return cond();
}

struct AllocateCase {
    int n, b;
    int result, capacity, reserve;
};

class BufferAllocate : public ::testing::TestWithParam<AllocateCase> {};

TEST_P(BufferAllocate, ClampsTheReserve) {
    const auto& c = GetParam();
    ProgCmdBuffer buf;
    EXPECT_EQ(c.result, buf.Allocate(c.n, c.b));
    EXPECT_EQ(c.capacity, buf.GetCapacity());
    EXPECT_EQ(c.reserve, buf.GetReserve());
    EXPECT_EQ(c.capacity == 0, buf.GetList() != nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, BufferAllocate,
                         ::testing::Values(AllocateCase{1000, 5000, 1000, 1000, 900},
                                           AllocateCase{1000, 10, 1000, 1000, 10},
                                           AllocateCase{0, 0, 0, 0, 0},
                                           // Small rings: the reserve never goes negative.
                                           AllocateCase{50, 10, 50, 50, 0}, AllocateCase{1, 0, 1, 1, 0},
                                           AllocateCase{200, -5, 200, 200, 0}));

TEST(ProgCmdBuffer, SmallRingNeverOverwritesUnreadRecords) {
    ProgCmdBuffer buf;
    buf.Allocate(8, 100);
    std::atomic<int> put{0};
    std::thread producer([&] {
        for (int i = 0; i < 9; ++i) {
            buf.Put(Rec(6, 1, i));
            put = i + 1;
        }
    });
    ASSERT_TRUE(WaitFor([&] { return put == 8; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(8, put.load());  // the ninth would overwrite the first, unread
    ProgCmd out;
    ASSERT_EQ(1, buf.Get(out));
    EXPECT_EQ(0, out.GetInt(2));
    producer.join();
    EXPECT_EQ(9, buf.GetWriteCount());
}

TEST(ProgCmdBuffer, ProducerBlocksWhileTheReserveIsHeld) {
    ProgCmdBuffer buf;
    buf.Allocate(200, 100);
    std::atomic<int> put{0};
    std::thread producer([&] {
        for (int i = 0; i < 101; ++i) {
            buf.Put(Rec(6, 1, i));
            put = i + 1;
        }
    });
    ASSERT_TRUE(WaitFor([&] { return put == 100; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(100, put.load());
    ProgCmd out;
    ASSERT_EQ(1, buf.Get(out));
    producer.join();
    EXPECT_EQ(101, put.load());
}

// A generator and a sender on real threads: every record arrives once, in order, and the
// end comes only after the last one.
TEST(ProgCmdBuffer, ProducerAndConsumerThreads) {
    constexpr int kCount = 5000;
    ProgCmdBuffer buf;
    buf.Allocate(300, 50);
    std::thread producer([&] {
        for (int i = 0; i < kCount; ++i) buf.Put(Rec(6, 76, i));
        buf.SetFinished();
    });
    std::vector<int> got;
    std::thread consumer([&] {
        ProgCmd out;
        int stepped = 0;
        while (buf.Get(out) == 1) {
            got.push_back(out.GetInt(2));
            // Step back over taken records now and then, as a sender resending does.
            if (got.size() % 997 == 0 && stepped < 3) {
                ASSERT_EQ(20, buf.Rewind(20));
                for (int k = 0; k < 20; ++k) {
                    ASSERT_EQ(1, buf.Get(out));
                    ASSERT_EQ(got[got.size() - 20 + k], out.GetInt(2));
                }
                ++stepped;
            }
        }
    });
    producer.join();
    consumer.join();
    ASSERT_EQ(static_cast<std::size_t>(kCount), got.size());
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(i, got[i]);
}

TEST(ProgCmdBuffer, GetOnFinishedEmptyBufferEndsAtOnce) {
    for (int capacity : {0, 200}) {
        ProgCmdBuffer buf;
        buf.Allocate(capacity, 0);
        buf.SetFinished();
        ProgCmd out;
        EXPECT_EQ(0, buf.Get(out)) << capacity;
    }
}

TEST(ProgCmdBuffer, GetOnUnfinishedEmptyBufferWaitsForTheProducer) {
    ProgCmdBuffer buf;
    buf.Allocate(0, 0);
    std::atomic<bool> returned{false};
    ProgCmd out;
    std::thread consumer([&] {
        EXPECT_EQ(1, buf.Get(out));
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(returned.load());
    buf.Put(Rec(2, 4, 1));
    consumer.join();
    EXPECT_EQ(2, out.m_nCode);
}

TEST(ProgCmdBuffer, MarkersOfProgressRecords) {
    ProgCmdBuffer buf;
    buf.Allocate(200, 0);
    buf.Put(Rec(6, 210, 1500));
    buf.Put(Rec(6, 76, 3));
    buf.Put(Rec(6, 210, 3000));
    EXPECT_EQ(0, buf.GetMarkerValue(-1));
    EXPECT_EQ(1500, buf.GetMarkerValue(1));
    EXPECT_EQ(3000, buf.GetMarkerValue(2));
    EXPECT_EQ(3000, buf.GetMarkerValue(10));
}

TEST(ProgCmdBuffer, ListModeRewindAndClear) {
    ProgCmdBuffer buf;
    buf.Allocate(0, 0);
    for (int i = 0; i < 5; ++i) buf.Put(Rec(6, 1, i));
    ProgCmd out;
    buf.Get(out);
    buf.Get(out);
    EXPECT_EQ(0, buf.Rewind(0));
    EXPECT_EQ(2, buf.Rewind(7));
    ASSERT_EQ(1, buf.Get(out));
    EXPECT_EQ(0, out.GetInt(2));
    buf.ClearList();
    EXPECT_TRUE(buf.GetList()->empty());
    EXPECT_EQ(0, buf.TryGet(out));
}

TEST(ProgCmdBuffer, RingRewindIsBoundByTheReserve) {
    ProgCmdBuffer buf;
    buf.Allocate(300, 10);
    for (int i = 0; i < 30; ++i) buf.Put(Rec(6, 1, i));
    ProgCmd out;
    for (int i = 0; i < 5; ++i) buf.Get(out);
    EXPECT_EQ(0, buf.Rewind(11));
    EXPECT_EQ(5, buf.Rewind(8));  // only five taken
    EXPECT_EQ(0, buf.GetReadCount());
    for (int i = 0; i < 15; ++i) buf.Get(out);
    EXPECT_EQ(10, buf.Rewind(10));
    EXPECT_EQ(5, buf.GetReadCount());
}

TEST(ProgCmdBuffer, SeekBackToSegmentInBothModes) {
    // Records: 0 set, 1 segment, 2 set, 3 set, 4 set, 5 segment, 6 set.
    const int codes[] = {6, 4, 6, 6, 6, 4, 6};
    ProgCmdBuffer ring;
    ring.Allocate(200, 0);
    ProgCmdBuffer list;
    list.Allocate(0, 0);
    for (int c : codes) {
        ring.Put(Rec(c));
        list.Put(Rec(c));
    }
    EXPECT_EQ(1, ring.SeekBackToSegment(5));
    EXPECT_EQ(6, ring.GetReadCount());
    EXPECT_EQ(1, ring.SeekBackToSegment(6));  // tests 5
    EXPECT_EQ(5, ring.GetReadCount());
    EXPECT_EQ(1, ring.SeekBackToSegment(4));  // tests 3, 1
    EXPECT_EQ(1, ring.GetReadCount());
    EXPECT_EQ(1, ring.SeekBackToSegment(3));  // tests 2 only: none
    EXPECT_EQ(0, ring.GetReadCount());

    ProgCmd out;
    EXPECT_EQ(1, list.SeekBackToSegment(5));  // last segment among the first five: 1
    list.Get(out);
    EXPECT_EQ(6, out.m_nCode);                // record 2
    EXPECT_EQ(1, list.SeekBackToSegment(1));  // none among the first one
    list.Get(out);
    EXPECT_EQ(4, out.m_nCode);  // record 1
    EXPECT_EQ(0, list.SeekBackToSegment(7));
}

TEST(ProgCmdBuffer, ResetReturnsToListMode) {
    ProgCmdBuffer buf;
    buf.Allocate(200, 0);
    buf.Put(Rec(1));
    buf.SetFinished();
    buf.Reset();
    EXPECT_EQ(0, buf.GetCapacity());
    EXPECT_FALSE(buf.IsFinished());
    EXPECT_EQ(0, buf.GetWriteCount());
    ASSERT_NE(nullptr, buf.GetList());
}

}  // namespace

namespace {

// A job's program can run to millions of records: the list grows without moving the records
// already in it (a vector would copy them all at every growth), and a sender takes them
// from the front.
TEST(ProgCmdBuffer, ListModeRecordsStayPutWhileTheListGrows) {
    ProgCmdBuffer buf;
    buf.Allocate(0, 0);
    ProgCmd first;
    first.m_nCode = 6;
    first.SetInt(1, 42);
    buf.Put(first);
    const ProgCmd* address = &buf.GetList()->front();
    ProgCmd other;
    other.m_nCode = 3;
    for (int i = 0; i < 1000000; ++i) buf.Put(other);
    EXPECT_EQ(&buf.GetList()->front(), address);
    EXPECT_EQ(address->GetInt(1), 42);
    buf.GetList()->pop_front();
    EXPECT_EQ(buf.GetList()->size(), 1000000u);
}

}  // namespace

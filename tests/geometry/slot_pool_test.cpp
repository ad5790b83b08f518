#include "geometry/slot_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "geometry/facet.h"
#include "geometry/vertex_record.h"

namespace {

// Every class: slots are aligned, hold their full size and never overlap a live slot, also
// after slots were given back and taken again in between.
TEST(SlotPool, LiveSlotsAreAlignedAndApart) {
    struct Live {
        unsigned char* slot;
        int mark;
    };
    for (std::size_t bytes = 8; bytes <= kSlotPoolLimit; bytes += 24) {
        std::vector<Live> live;
        for (int i = 0; i < 3000; ++i) {
            auto* s = static_cast<unsigned char*>(TakeSlot(bytes));
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(s) % 16, 0u);
            std::memset(s, i % 251, bytes);
            live.push_back({s, i % 251});
            if (i % 3 == 2) {
                // Give back the middle one of the last three; the next takes reuse it.
                GiveSlot(live[live.size() - 2].slot, bytes);
                live.erase(live.end() - 2);
            }
        }
        std::vector<unsigned char*> sorted;
        for (const Live& l : live) sorted.push_back(l.slot);
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t k = 1; k < sorted.size(); ++k)
            ASSERT_GE(sorted[k] - sorted[k - 1], static_cast<long>(bytes));
        for (const Live& l : live)
            for (std::size_t b = 0; b < bytes; ++b) ASSERT_EQ(l.slot[b], l.mark) << bytes;
        for (const Live& l : live) GiveSlot(l.slot, bytes);
    }
}

TEST(SlotPool, AGivenSlotIsTakenNextByItsClassOrALowerOne) {
    if (!kSlotPoolActive) GTEST_SKIP() << "the global allocator serves slots in sanitizer builds";
    void* a = TakeSlot(200);
    GiveSlot(a, 200);
    EXPECT_EQ(TakeSlot(193), a);  // same class of 208 bytes
    // Given back as a smaller record, it serves that class.
    GiveSlot(a, 100);
    EXPECT_EQ(TakeSlot(100), a);
    GiveSlot(a, 100);
}

// A thread's slots outlive it: records it made are released by another thread, and the
// slots it gave back (and the unused rest of its block) serve the threads after it.
TEST(SlotPool, SlotsOfAnEndedThreadServeTheOthers) {
    constexpr std::size_t kBytes = 240;
    constexpr int kCount = 5000;
    std::vector<void*> made;
    std::set<void*> given;
    std::thread([&] {
        for (int i = 0; i < kCount; ++i) made.push_back(TakeSlot(kBytes));
        for (int i = 0; i < kCount / 2; ++i) {
            GiveSlot(made.back(), kBytes);
            given.insert(made.back());
            made.pop_back();
        }
    }).join();
    for (void* s : made) std::memset(s, 0x5a, kBytes);
    std::vector<void*> again;
    std::thread([&] {
        for (int i = 0; i < kCount / 2; ++i) again.push_back(TakeSlot(kBytes));
        for (void* s : made) GiveSlot(s, kBytes);
    }).join();
    if (kSlotPoolActive) {
        for (void* s : again) EXPECT_TRUE(given.count(s) == 1) << s;
    }
    for (void* s : again) GiveSlot(s, kBytes);
}

// The mesh's records stay as small as its load needs: a facet is its three vertex
// references, normal, mark and flags; a vertex carries no table of its own beyond its
// point's and no render normal.
TEST(SlotPool, MeshRecordsStayCompact) {
    EXPECT_LE(sizeof(CFacet), 48u);
    EXPECT_LE(sizeof(tagVertexNode), 88u);
}

}  // namespace

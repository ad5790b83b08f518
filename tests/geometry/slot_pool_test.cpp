#include "geometry/slot_pool.h"

#include <sys/mman.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "geometry/facet.h"
#include "geometry/record_ref.h"
#include "geometry/slot_block.h"
#include "geometry/stl_model.h"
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
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(s) % 8, 0u);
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

// A thread that only gives slots back (records made elsewhere) still hands them over when
// it ends: the next thread's takes are served by them.
TEST(SlotPool, SlotsGivenByAThreadThatTookNoneServeTheNextThread) {
    if (!kSlotPoolActive) GTEST_SKIP() << "the global allocator serves slots in sanitizer builds";
    constexpr std::size_t kBytes = 232;
    constexpr int kCount = 3000;
    std::vector<void*> made;
    for (int i = 0; i < kCount; ++i) made.push_back(TakeSlot(kBytes));
    const std::set<void*> given(made.begin(), made.end());
    std::thread([&] {
        for (void* s : made) GiveSlot(s, kBytes);
    }).join();
    std::vector<void*> again;
    std::thread([&] {
        for (int i = 0; i < kCount; ++i) again.push_back(TakeSlot(kBytes));
    }).join();
    for (void* s : again) EXPECT_EQ(given.count(s), 1u) << s;
    const std::set<void*> distinct(again.begin(), again.end());
    EXPECT_EQ(distinct.size(), again.size());
    for (void* s : again) GiveSlot(s, kBytes);
}

// Freed slots that fill whole pages: the pages go back to the system, the slots still held
// keep what they hold, and the freed ones serve later slots again. Freed in the order they
// were taken, or scattered (the list is then sorted, not just turned round).
class SlotPoolGiveBack : public ::testing::TestWithParam<bool> {};

TEST_P(SlotPoolGiveBack, FreeRunsGoBackToTheSystemAndServeAgain) {
    constexpr std::size_t kBytes = 32;
    constexpr int kCount = 60000;  // several blocks of the class
    constexpr std::uintptr_t kPage = 4096;
    const bool scattered = GetParam();
    std::thread([&] {
        std::vector<unsigned char*> taken;
        for (int i = 0; i < kCount; ++i) {
            auto* s = static_cast<unsigned char*>(TakeSlot(kBytes));
            std::memset(s, i % 251, kBytes);
            taken.push_back(s);
        }
        struct Live {
            unsigned char* slot;
            int mark;
        };
        std::vector<Live> live;
        std::set<unsigned char*> freed;
        for (int k = 0; k < kCount; ++k) {
            // 7919 is prime to the count: every slot once.
            const int i = scattered ? static_cast<int>(static_cast<long long>(k) * 7919 % kCount) : k;
            if (i % 997 == 0) {
                live.push_back({taken[static_cast<std::size_t>(i)], i % 251});
            } else {
                GiveSlot(taken[static_cast<std::size_t>(i)], kBytes);
                freed.insert(taken[static_cast<std::size_t>(i)]);
            }
        }
        GiveBackFreeSlots();
        for (const Live& l : live)
            for (std::size_t b = 0; b < kBytes; ++b) ASSERT_EQ(l.slot[b], l.mark);
        if (kSlotPoolActive) {
            // The pages wholly inside a run of adjacent freed slots are no longer resident.
            std::vector<unsigned char*> sorted(freed.begin(), freed.end());
            std::size_t pages = 0, resident = 0;
            for (std::size_t first = 0; first < sorted.size();) {
                std::size_t last = first;
                while (last + 1 < sorted.size() && sorted[last + 1] == sorted[last] + kBytes) ++last;
                const auto begin =
                    (reinterpret_cast<std::uintptr_t>(sorted[first]) + kPage - 1) & ~(kPage - 1);
                const auto end = (reinterpret_cast<std::uintptr_t>(sorted[last]) + kBytes) & ~(kPage - 1);
                first = last + 1;
                if (end <= begin) continue;
                std::vector<unsigned char> in((end - begin) / kPage);
                ASSERT_EQ(mincore(reinterpret_cast<void*>(begin), end - begin, in.data()), 0);
                pages += in.size();
                for (unsigned char c : in) resident += c & 1;
            }
            EXPECT_GT(pages, static_cast<std::size_t>(kCount) * kBytes / kPage / 2);
            EXPECT_EQ(resident, 0u);
        }
        // Taken again: apart from the held ones and from each other, and mostly where the
        // freed ones were.
        std::set<unsigned char*> again;
        std::size_t reused = 0;
        for (int i = 0; i < kCount; ++i) {
            auto* s = static_cast<unsigned char*>(TakeSlot(kBytes));
            std::memset(s, 0xa5, kBytes);
            ASSERT_TRUE(again.insert(s).second);
            reused += freed.count(s);
        }
        for (const Live& l : live) {
            EXPECT_EQ(again.count(l.slot), 0u);
            for (std::size_t b = 0; b < kBytes; ++b) ASSERT_EQ(l.slot[b], l.mark);
        }
        if (kSlotPoolActive) {
            EXPECT_GT(reused, freed.size() * 9 / 10);
        }
        for (unsigned char* s : again) GiveSlot(s, kBytes);
        for (const Live& l : live) GiveSlot(l.slot, kBytes);
    }).join();
}

INSTANTIATE_TEST_SUITE_P(FreeOrder, SlotPoolGiveBack, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Scattered" : "InTakeOrder"; });

// Blocks taken from several threads are aligned, whole and apart; a block given back serves
// a later block again, and what it held then is not trusted: a fresh block's user writes it.
TEST(SlotBlock, BlocksAreApartAndServeAgainWhenGivenBack) {
    constexpr int kPerThread = 12;  // more than one region of blocks per thread
    std::vector<unsigned char*> blocks(3 * kPerThread);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&blocks, t] {
            for (int i = 0; i < kPerThread; ++i) {
                auto* b = static_cast<unsigned char*>(TakeSlotBlock());
                std::memset(b, t * kPerThread + i, kSlotBlockBytes);
                blocks[static_cast<std::size_t>(t * kPerThread + i)] = b;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    std::vector<unsigned char*> sorted = blocks;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t k = 1; k < sorted.size(); ++k)
        ASSERT_GE(sorted[k] - sorted[k - 1], static_cast<long>(kSlotBlockBytes));
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(blocks[k]) % 4096, 0u);
        EXPECT_EQ(blocks[k][0], k);
        EXPECT_EQ(blocks[k][kSlotBlockBytes - 1], k);
    }
    GiveSlotBlock(blocks[5]);
    void* again = TakeSlotBlock();
    if (kSlotPoolActive) {
        EXPECT_EQ(again, blocks[5]);
    }
    std::memset(again, 0x77, kSlotBlockBytes);
    blocks[5] = static_cast<unsigned char*>(again);
    for (unsigned char* b : blocks) GiveSlotBlock(b);
    GiveSlotBlock(nullptr);
}

// Blocks taken while their regions are made ready ahead (PrepareSlotBlocks), with plain
// blocks between them opening regions of their own, are apart and keep what is written into
// them at once; so does an array written while its pages are made ready (MakeResidentAhead).
TEST(SlotBlock, BlocksAndArraysMadeReadyAheadKeepWhatIsWritten) {
    constexpr int kBlocks = 72;  // several regions of blocks
    PrepareSlotBlocks(kBlocks * kSlotBlockBytes);
    std::vector<unsigned char*> blocks;
    std::vector<unsigned char*> plain;
    for (int i = 0; i < kBlocks; ++i) {
        auto* b = static_cast<unsigned char*>(TakeSlotBlock());
        std::memset(b, i, kSlotBlockBytes);
        blocks.push_back(b);
        if (i % 9 == 0) {
            plain.push_back(static_cast<unsigned char*>(TakePlainSlotBlock()));
            std::memset(plain.back(), 0xEE, kSlotBlockBytes);
        }
    }
    std::vector<unsigned char*> sorted = blocks;
    sorted.insert(sorted.end(), plain.begin(), plain.end());
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t k = 1; k < sorted.size(); ++k)
        ASSERT_GE(sorted[k] - sorted[k - 1], static_cast<long>(kSlotBlockBytes));
    for (int i = 0; i < kBlocks; ++i) {
        const unsigned char* b = blocks[static_cast<std::size_t>(i)];
        for (std::size_t at = 0; at < kSlotBlockBytes; at += 4093) ASSERT_EQ(b[at], i) << "block " << i;
        EXPECT_EQ(b[kSlotBlockBytes - 1], i);
    }
    for (unsigned char* b : blocks) GiveSlotBlock(b);
    for (unsigned char* b : plain) GivePlainSlotBlock(b);

    std::vector<std::uint32_t> array;
    array.reserve(std::size_t{3} << 20);
    MakeResidentAhead(array.data(), array.capacity() * sizeof(std::uint32_t));
    for (std::uint32_t i = 0; i < array.capacity(); ++i) array.push_back(i * 2654435761u);
    for (std::uint32_t i = 0; i < array.size(); ++i) ASSERT_EQ(array[i], i * 2654435761u) << i;
    // Nothing for null, for nothing, or for a range that is gone.
    MakeResidentAhead(nullptr, 0);
    array.clear();
    array.shrink_to_fit();
}

// Plain blocks are whole and apart from the others, and one given back serves again; with
// the pool every block and every slot lies where a record reference reaches it.
TEST(SlotBlock, PlainBlocksServeAgainAndAllLieInTheRecordRange) {
    auto* plain = static_cast<unsigned char*>(TakePlainSlotBlock());
    auto* huge = static_cast<unsigned char*>(TakeSlotBlock());
    std::memset(plain, 1, kSlotBlockBytes);
    std::memset(huge, 2, kSlotBlockBytes);
    EXPECT_EQ(plain[kSlotBlockBytes - 1], 1);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(plain) % 4096, 0u);
    EXPECT_GE(plain > huge ? plain - huge : huge - plain, static_cast<long>(kSlotBlockBytes));
#if ZQ_SLOT_POOL
    void* slot = TakeSlot(24);
    const void* made[] = {plain, huge, slot};
    for (const void* p : made) {
        const auto offset =
            reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(g_pRecordRange);
        EXPECT_GT(offset, 0u);
        EXPECT_LT(offset, kRecordRangeBytes);
    }
    GiveSlot(slot, 24);
#endif
    GivePlainSlotBlock(plain);
    void* again = TakePlainSlotBlock();
    if (kSlotPoolActive) {
        EXPECT_EQ(again, plain);
    }
    GivePlainSlotBlock(again);
    GiveSlotBlock(huge);
    GivePlainSlotBlock(nullptr);
}

// Meshes made one after another on their node blocks: each keeps its own vertices while the
// blocks of those before it are reused; small meshes stay on plain blocks, large ones go on
// to huge-page blocks, and both kinds go back to where they came from.
TEST(SlotBlock, MeshesReuseTheNodeBlocksOfEarlierOnes) {
    for (const int facets : {3000, 40000}) {
        SCOPED_TRACE(facets);
        for (int round = 0; round < 3; ++round) {
            CSTLModel first, second;
            for (int i = 0; i < facets; ++i) {
                const double x = i, y = round;
                first.AddFacet(CPoint3D(x, y, 0), CPoint3D(x + 0.5, y, 0), CPoint3D(x, y + 0.5, 1));
                second.AddFacet(CPoint3D(x, -y, 5), CPoint3D(x + 0.5, -y, 5), CPoint3D(x, -y + 0.5, 6));
            }
            ASSERT_EQ(first.m_VertexTree.m_nCount, 3 * facets);
            ASSERT_EQ(second.m_VertexTree.m_nCount, 3 * facets);
            first.m_VertexTree.ForEachStored([](const tagVertexNode* v) { ASSERT_LE(v->z, 1.0); });
            second.m_VertexTree.ForEachStored([](const tagVertexNode* v) { ASSERT_GE(v->z, 5.0); });
            first.Clear();
            EXPECT_EQ(first.m_VertexTree.m_nCount, 0);
        }
    }
}

// The mesh's records stay as small as its load needs: a facet is its three vertex
// references, normal, mark and flags; a vertex is its point (no table pointer), 32-bit tree links,
// facet list and numbers, without the scratch of the passes or a render normal.
TEST(SlotPool, MeshRecordsStayCompact) {
    // 32 with 4-byte references; 48 with pointers (sanitizer builds), padding included.
    EXPECT_LE(sizeof(CFacet), kSlotPoolActive ? 32u : 48u);
    EXPECT_EQ(sizeof(CPoint3D), 3 * sizeof(double));
    EXPECT_LE(sizeof(tagVertexNode), 48u);
    // A surface lists its facets by reference too.
    using Listed = std::remove_reference_t<decltype(std::declval<CFeatureSurface&>()[0])>;
    EXPECT_EQ(sizeof(Listed), sizeof(CRecordRef<CFacet>));
}

}  // namespace

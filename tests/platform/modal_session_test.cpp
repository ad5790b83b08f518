// Modal sessions by token: a stop ends only its own session, and only while it is the one
// running; a stop that comes before its session ends that session as it begins.

#include <gtest/gtest.h>

#include "platform/modal_session.h"

namespace {

TEST(ModalSessions, StopEndsOnlyTheRunningSessionOfItsToken) {
    const platform::ModalToken mine = platform::NewModalToken();
    const platform::ModalToken other = platform::NewModalToken();
    int mineStops = 0, otherStops = 0;
    ASSERT_TRUE(platform::BeginModalSession(mine, [&] { ++mineStops; }));
    EXPECT_EQ(platform::RunningModalToken(), mine);
    // Another dialog above it: neither is ended by the first one's stop.
    ASSERT_TRUE(platform::BeginModalSession(other, [&] { ++otherStops; }));
    EXPECT_FALSE(platform::StopModal(mine));
    EXPECT_EQ(mineStops + otherStops, 0);
    platform::EndModalSession(other);
    EXPECT_TRUE(platform::StopModal(mine));
    EXPECT_EQ(mineStops, 1);
    platform::EndModalSession(mine);
    EXPECT_EQ(platform::RunningModalToken(), 0u);
    // An ended session stays ended; a later one of another token is not touched.
    const platform::ModalToken later = platform::NewModalToken();
    ASSERT_TRUE(platform::BeginModalSession(later, [&] { ++otherStops; }));
    EXPECT_FALSE(platform::StopModal(mine));
    EXPECT_FALSE(platform::StopModal(other));
    EXPECT_EQ(otherStops, 0);
    platform::EndModalSession(later);
}

TEST(ModalSessions, AStopBeforeTheSessionBeginsRefusesIt) {
    const platform::ModalToken token = platform::NewModalToken();
    EXPECT_FALSE(platform::StopModal(token));
    EXPECT_FALSE(platform::BeginModalSession(token, [] {}));
    EXPECT_EQ(platform::RunningModalToken(), 0u);
    // Only once.
    EXPECT_TRUE(platform::BeginModalSession(token, [] {}));
    platform::EndModalSession(token);
}

TEST(ModalSessions, TokensOfAThreadsScopesNest) {
    EXPECT_EQ(platform::ScopedModalToken(), 0u);
    {
        platform::ModalTokenScope outer(7);
        {
            platform::ModalTokenScope inner(9);
            EXPECT_EQ(platform::ScopedModalToken(), 9u);
        }
        EXPECT_EQ(platform::ScopedModalToken(), 7u);
    }
    EXPECT_EQ(platform::ScopedModalToken(), 0u);
}

}  // namespace

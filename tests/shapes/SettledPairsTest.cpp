// What a pair search remembers of earlier turns: a pair is known to have too
// few cells only when the partner's turn tested it and did not leave it
// open, neither point moved since, and the partner's turn fitted in the store.
#include <gtest/gtest.h>

#include "SettledPairs.h"

namespace shapetrace::detail {
namespace {

TEST(SettledPairs, KnowsOnlyWhatAnEarlierTurnSettled) {
    SettledPairs settled(4, 100);
    settled.BeginTurn(0);  // point 0 leaves point 2 open, settles 1 and 3
    settled.Unsettled(2);
    settled.BeginTurn(1);
    EXPECT_TRUE(settled.KnownTooFew(1, 0));
    EXPECT_FALSE(settled.KnownTooFew(1, 2));  // point 2 has not had its turn
    settled.BeginTurn(2);
    EXPECT_FALSE(settled.KnownTooFew(2, 0));
    settled.BeginTurn(3);
    EXPECT_TRUE(settled.KnownTooFew(3, 0));
    EXPECT_TRUE(settled.KnownTooFew(3, 1));
}

TEST(SettledPairs, AMoveOfEitherPointUnsettles) {
    SettledPairs settled(4, 100);
    settled.BeginTurn(0);
    settled.BeginTurn(1);
    settled.Moved(2);
    EXPECT_TRUE(settled.KnownTooFew(1, 0));
    settled.BeginTurn(2);
    EXPECT_FALSE(settled.KnownTooFew(2, 0));  // the turn's point moved
    settled.Moved(0);
    settled.BeginTurn(3);
    EXPECT_FALSE(settled.KnownTooFew(3, 0));  // the partner moved after its turn
    EXPECT_TRUE(settled.KnownTooFew(3, 1));
}

TEST(SettledPairs, RecordsFollowTheirPointsThroughDeletions) {
    SettledPairs settled(5, 100);
    settled.BeginTurn(0);
    settled.Unsettled(4);
    settled.Delete(1);     // points 2, 3 and 4 move one place up
    settled.BeginTurn(2);  // point 3
    EXPECT_TRUE(settled.KnownTooFew(2, 0));
    settled.BeginTurn(3);  // point 4, left open by point 0
    EXPECT_FALSE(settled.KnownTooFew(3, 0));
}

TEST(SettledPairs, ATurnThatOverflowsTheStoreIsForgotten) {
    SettledPairs settled(6, 3);
    settled.BeginTurn(0);  // two entries: fits
    settled.Unsettled(1);
    settled.Unsettled(2);
    settled.BeginTurn(1);  // would need two more: forgotten, its entry given back
    settled.Unsettled(3);
    settled.Unsettled(4);
    settled.BeginTurn(2);  // one entry fits again
    settled.Unsettled(5);

    settled.BeginTurn(3);
    EXPECT_TRUE(settled.KnownTooFew(3, 0));
    EXPECT_FALSE(settled.KnownTooFew(3, 1));  // settled by point 1, but forgotten
    EXPECT_TRUE(settled.KnownTooFew(3, 2));
    settled.BeginTurn(5);
    EXPECT_FALSE(settled.KnownTooFew(5, 2));  // left open by point 2
    EXPECT_TRUE(settled.KnownTooFew(5, 0));
}

TEST(SettledPairs, ATurnPointThatLeavesGivesBackItsEntries) {
    SettledPairs settled(4, 2);
    settled.BeginTurn(0);
    settled.Unsettled(1);
    settled.Unsettled(2);  // the store is full
    settled.Delete(0);     // point 0 was paired: what its turn showed is not needed
    settled.BeginTurn(0);  // point 1 leaves point 3 open
    settled.Unsettled(2);
    settled.BeginTurn(1);  // point 2
    EXPECT_TRUE(settled.KnownTooFew(1, 0));
    settled.BeginTurn(2);  // point 3
    EXPECT_FALSE(settled.KnownTooFew(2, 0));
}

}  // namespace
}  // namespace shapetrace::detail

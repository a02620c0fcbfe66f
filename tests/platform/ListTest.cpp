/*
 * Checks that the list keeps insertion order, closes gaps on deletion and rejects indices outside
 * it. ListOf builds the lists through Add, and results are mostly compared as whole lists, so a
 * misplaced entry shows wherever it is. The index test catches the exception itself in order to
 * compare its text.
 */
#include <gtest/gtest.h>

#include <vector>

#include "shapetrace/Errors.h"
#include "shapetrace/List.h"

namespace shapetrace {
namespace {

TList<int> ListOf(const std::vector<int>& values) {
    TList<int> list;
    for (int v : values) list.Add(v);
    return list;
}

TEST(List, AppendsAndReadsInOrder) {
    const TList<int> list = ListOf({10, 20, 30});
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0], 10);
    EXPECT_EQ(list[1], 20);
    EXPECT_EQ(list[2], 30);
}

TEST(List, DeleteMovesLaterEntriesDown) {
    TList<int> list = ListOf({10, 20, 30, 40});
    list.Delete(1);
    EXPECT_EQ(list, ListOf({10, 30, 40}));
    // Indices refer to the list as it is now, so 2 is the entry 40 that began at 3.
    list.Delete(2);
    EXPECT_EQ(list, ListOf({10, 30}));
    list.Delete(0);
    EXPECT_EQ(list, ListOf({30}));
}

TEST(List, IndexOutsideTheListRaisesListError) {
    struct Case {
        int index;
        const char* message;
    };
    // 3 is the first index past the end of the three entries.
    const std::vector<Case> cases = {
        {3, "List index out of bounds (3)"},
        {5, "List index out of bounds (5)"},
        {-1, "List index out of bounds (-1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        TList<int> list = ListOf({1, 2, 3});
        try {
            (void)list[c.index];
            ADD_FAILURE() << "read did not raise";
        } catch (const EListError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        try {
            list.Delete(c.index);
            ADD_FAILURE() << "delete did not raise";
        } catch (const EListError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // A failed read or delete must leave the list as it was.
        EXPECT_EQ(list, ListOf({1, 2, 3}));
    }
    const TList<int> empty;
    EXPECT_THROW((void)empty[0], EListError);
}

}  // namespace
}  // namespace shapetrace

#include "platform/macos/portable/retained.h"

#include <gtest/gtest.h>

namespace dtm::macos {
namespace {

/// A platform object that counts the references held to it; it starts with the one its creator
/// hands out.
struct Counted {
    int references = 1;
};
struct CountedCounting {
    static void retain(Counted* object) { ++object->references; }
    static void release(Counted* object) { --object->references; }
};
using Ref = Retained<Counted*, CountedCounting>;

TEST(MacosRetained, AdoptsCreatedAndRetainsBorrowedReferences) {
    Counted created;
    { const Ref owner = Ref::adopt(&created); }
    EXPECT_EQ(created.references, 0) << "a created reference is released exactly once";

    Counted borrowed;
    {
        const Ref owner = Ref::retain(&borrowed);
        EXPECT_EQ(borrowed.references, 2);
    }
    EXPECT_EQ(borrowed.references, 1) << "the owner of a borrowed reference keeps it";
}

TEST(MacosRetained, CopiesMovesAndAssignmentsStayBalanced) {
    Counted first;
    Counted second;
    {
        Ref a = Ref::retain(&first);
        Ref b = a;
        EXPECT_EQ(first.references, 3);
        Ref c = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(first.references, 3);

        c = Ref::retain(&second);
        EXPECT_EQ(first.references, 2) << "assignment releases the reference it replaces";
        EXPECT_EQ(second.references, 2);

        const Ref& alias = c;
        c = alias;
        EXPECT_EQ(second.references, 2) << "self-assignment keeps the reference";

        a.reset();
        EXPECT_FALSE(a);
    }
    EXPECT_EQ(first.references, 1);
    EXPECT_EQ(second.references, 1);
}

TEST(MacosRetained, NullIsNeverCounted) {
    // Counting a null would dereference it: these would crash if it were passed on.
    const Ref adopted = Ref::adopt(nullptr);
    const Ref retained = Ref::retain(nullptr);
    Ref copy = retained;
    copy = adopted;
    EXPECT_FALSE(copy);
    EXPECT_EQ(copy.get(), nullptr);
}

}  // namespace
}  // namespace dtm::macos

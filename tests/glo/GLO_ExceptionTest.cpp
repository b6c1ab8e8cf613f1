/*
 * These tests check that glo::Verify does nothing on true and otherwise throws glo::Assert_t. The
 * exception carries the caller's file and line, an empty message and sub id, and a stack of at
 * most 49 return addresses. GLO_VERIFY passes its own file name without folders. Copies keep every
 * field, and the exception types derive from the expected bases.
 */
#include "glo/GLO_Exception.h"

#include <gtest/gtest.h>

namespace {

// FailDeep recurses depth times before failing. noinline and the memory barrier after the call
// keep each level a real frame on the stack.
[[gnu::noinline]] void FailDeep(int depth)
{
    if (depth == 0)
        glo::Verify(false, "deep.cpp", 7);
    else
        FailDeep(depth - 1);
    asm volatile("" ::: "memory"); // keep the recursion a real call chain
}

TEST(Verify, TrueConditionHasNoEffect)
{
    EXPECT_NO_THROW(glo::Verify(true, "x.cpp", 1));
}

// At least one return address must be captured, and never more than 49.
TEST(Verify, FalseConditionThrowsAssertWithCallersSite)
{
    try {
        glo::Verify(false, "caller.cpp", 42);
        FAIL() << "no throw";
    } catch (const glo::Assert_t& e) {
        EXPECT_STREQ(e.GetSourceFile(), "caller.cpp");
        EXPECT_EQ(e.GetLine(), 42);
        EXPECT_STREQ(e.what(), "");
        EXPECT_EQ(e.GetSubId(), "");
        EXPECT_FALSE(e.GetReturnAddresses().empty());
        EXPECT_LE(e.GetReturnAddresses().size(), 49u);
    }
}

// Eighty nested frames exceed the limit, so the trace stops at exactly 49.
TEST(Verify, DeepStackRecordsAtMost49Addresses)
{
    try {
        FailDeep(80);
        FAIL() << "no throw";
    } catch (const glo::Assert_t& e) {
        EXPECT_EQ(e.GetReturnAddresses().size(), 49u);
    }
}

TEST(Verify, MacroNamesThisFileWithoutFolders)
{
    try {
        GLO_VERIFY(1 + 1 == 3);
        FAIL() << "no throw";
    } catch (const glo::Assert_t& e) {
        EXPECT_STREQ(e.GetSourceFile(), "GLO_ExceptionTest.cpp");
        EXPECT_GT(e.GetLine(), 0);
    }
}

TEST(Exception, CopyKeepsEveryField)
{
    glo::Assert_t original("a.cpp", 9);
    const glo::Assert_t copy = original;
    EXPECT_STREQ(copy.GetSourceFile(), "a.cpp");
    EXPECT_EQ(copy.GetLine(), 9);
    EXPECT_EQ(copy.GetReturnAddresses(), original.GetReturnAddresses());

    const glo::FileError_t fileError("b.cpp", 3, "map.img");
    const glo::FileError_t fileCopy = fileError;
    EXPECT_EQ(fileCopy.GetFileName(), "map.img");
    EXPECT_EQ(fileCopy.GetLine(), 3);
}

// Timeout_t must be caught as CommunicationsError_t and Terminate_t as Exception_t, and what()
// returns the message given.
TEST(Exception, FamilyRelations)
{
    EXPECT_THROW(throw glo::Timeout_t("t.cpp", 1), glo::CommunicationsError_t);
    EXPECT_THROW(throw glo::Terminate_t("t.cpp", 1), glo::Exception_t);
    const glo::CommunicationsError_t comm("c.cpp", 2, "line dropped");
    EXPECT_STREQ(comm.what(), "line dropped");
}

} // namespace

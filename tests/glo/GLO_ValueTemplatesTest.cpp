/*
 * Tests the glo value and ownership templates: Optional_t, reference-counted SmartPtr_t over
 * RefCounter_t, NonCopyable_t, AutoPtr_t and AutoBuffer_t, Array_t, TwoWayLookupTable_t,
 * CheckedUShort, and StopWatch_t with GetTickCount. Counted tallies its constructions and
 * destructions in static counters and can be told to refuse a copy, so tests read lifetimes and
 * failure behaviour straight from those counters. The ValueTemplates fixture resets the counters
 * before each test and afterwards requires that the live count is back to zero. Failed glo
 * assertions are matched by the source file and line that glo::Assert_t records.
 */
#include "glo/GLO_Array.h"
#include "glo/GLO_AutoPtr.h"
#include "glo/GLO_CheckedUShort.h"
#include "glo/GLO_NonCopyable.h"
#include "glo/GLO_Optional.h"
#include "glo/GLO_SmartPtr.h"
#include "glo/GLO_StopWatch.h"
#include "glo/GLO_TwoWayLookupTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <strings.h>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace {

// Counts live objects so that every test can see leaks and double deletes.
struct Counted {
    // Raised by every constructor that completes and lowered by the destructor, so zero after a
    // test means no leak and no double delete.
    static inline int live = 0;
    static inline int defaultBuilt = 0;
    // Above zero it is the number of copies still allowed; at zero the next copy throws.
    static inline int copiesLeftBeforeThrow = -1; // -1: copies never throw

    int value = 0;

    Counted() { ++live, ++defaultBuilt; }
    explicit Counted(int v) : value(v) { ++live; }
    Counted(const Counted& other) : value(other.value)
    {
        // The throw comes before ++live because an object whose constructor throws is never
        // destroyed, and counting it would look like a leak.
        if (copiesLeftBeforeThrow == 0)
            throw std::runtime_error("copy refused");
        if (copiesLeftBeforeThrow > 0)
            --copiesLeftBeforeThrow;
        ++live;
    }
    // Assignment copies the value only and leaves live unchanged. The user-declared copy
    // constructor also means Counted has no move constructor, so every move is a copy.
    Counted& operator=(const Counted&) = default;
    virtual ~Counted() { --live; }
};

class ValueTemplates : public testing::Test {
protected:
    void SetUp() override
    {
        // The counters are static inline, so without this reset values from the previous test
        // would carry over.
        Counted::live = 0;
        Counted::defaultBuilt = 0;
        Counted::copiesLeftBeforeThrow = -1;
    }
    void TearDown() override { EXPECT_EQ(Counted::live, 0) << "leaked or deleted twice"; }
};

// Same shape as the OutOfRange_t helper: any other exception escapes and fails the test.
template <typename Action>
void ExpectAssertAt(Action action, const char* file, int line)
{
    try {
        action();
        ADD_FAILURE() << "no glo::Assert_t";
    } catch (const glo::Assert_t& e) {
        EXPECT_STREQ(e.GetSourceFile(), file);
        EXPECT_EQ(e.GetLine(), line);
    }
}

// ---------------------------------------------------------------- Optional_t

using OptionalTest = ValueTemplates;

TEST_F(OptionalTest, CopyAssignResetKeepOneHeapValueEach)
{
    const glo::Optional_t<Counted> empty;
    glo::Optional_t<Counted> set(Counted(7));
    // The temporary Counted(7) is gone by now, so the one live object is the one the optional
    // holds.
    EXPECT_EQ(Counted::live, 1);

    const glo::Optional_t<Counted> emptyCopy(empty);
    EXPECT_FALSE(emptyCopy.IsSet());

    glo::Optional_t<Counted> copy(set);
    ASSERT_TRUE(copy.IsSet());
    EXPECT_NE(&copy.Get(), &set.Get()); // a deep copy
    EXPECT_EQ(Counted::live, 2);

    // Set assigns in place when a value is held.
    const Counted* before = &copy.Get();
    copy.Set(Counted(9));
    // The unchanged address, with live still 2, shows Set assigned into the held object rather
    // than replacing it.
    EXPECT_EQ(&copy.Get(), before);
    EXPECT_EQ(copy.Get().value, 9);

    // Assigning itself changes nothing; assigning an empty one empties the target.
    auto& alias = set;
    set = alias;
    EXPECT_EQ(set.Get().value, 7);
    set = empty;
    EXPECT_FALSE(set.IsSet());
    // Only copy's value is left, since set's Counted was destroyed when the empty optional was
    // assigned.
    EXPECT_EQ(Counted::live, 1);

    copy.Reset();
    // The bool conversion reports whether a value is held.
    EXPECT_FALSE(copy);
    EXPECT_EQ(Counted::live, 0);
}

TEST_F(OptionalTest, GetOnEmptyAssertsAtItsFixedSite)
{
    glo::Optional_t<std::string> text;
    const glo::Optional_t<int> number;
    // The const and non-const Get share one assertion site.
    ExpectAssertAt([&] { text.Get(); }, "GLO_Optional", 94);
    ExpectAssertAt([&] { (void)number.Get(); }, "GLO_Optional", 94);
}

TEST_F(OptionalTest, OrderOfOptionalDoubles)
{
    using D = glo::Optional_t<double>;
    struct Case {
        const char* name;
        D left, right;
        bool less, equal;
    };
    // An empty optional orders before any value, even -1e300, and is equal only to another empty
    // one.
    const Case cases[] = {
        {"both empty", D(), D(), false, true},
        {"empty before set", D(), D(-1e300), true, false},
        {"set after empty", D(0.0), D(), false, false},
        {"values compare", D(1.5), D(2.5), true, false},
        {"same value", D(2.5), D(2.5), false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.left < c.right, c.less) << c.name;
        EXPECT_EQ(c.left == c.right, c.equal) << c.name;
    }
}

// ---------------------------------------------------------------- SmartPtr_t

struct Shared : glo::RefCounter_t {
    Counted counted;
    glo::SmartPtr_t<Shared> child;
    bool throwOnDelete = false;
    // noexcept(false) lets the exception leave the destructor instead of calling std::terminate.
    // The override keyword shows RefCounter_t declares a virtual destructor.
    ~Shared() noexcept(false) override
    {
        if (throwOnDelete)
            throw std::runtime_error("destructor failed");
    }
};

using SmartPtrTest = ValueTemplates;

TEST_F(SmartPtrTest, ObjectLivesUntilTheLastReferenceGoes)
{
    auto* object = new Shared;
    // Holding the first pointer in a unique_ptr lets the test destroy it before the end of the
    // scope.
    auto first = std::make_unique<glo::SmartPtr_t<Shared>>(object);
    glo::SmartPtr_t<Shared> second = *first;
    EXPECT_EQ(object->GetRefCount(), 2);

    second = *first; // the same object: nothing changes
    EXPECT_EQ(object->GetRefCount(), 2);

    first.reset();
    // counted is a member of Shared, so live tracks whether the Shared object still exists.
    EXPECT_EQ(Counted::live, 1);
    EXPECT_EQ(object->GetRefCount(), 1);
    second = nullptr;
    EXPECT_EQ(Counted::live, 0);
}

TEST_F(SmartPtrTest, AssigningAnObjectOwnedByTheOldOneKeepsIt)
{
    glo::SmartPtr_t<Shared> holder(new Shared);
    holder->child = new Shared;
    holder->child->counted.value = 42;
    // To pass, the assignment must take its reference to the child before releasing the parent.
    // Destroying the parent drops the child's other reference, and otherwise the count would reach
    // zero and free the child.
    holder = holder->child; // the parent goes and takes its reference to the child with it
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->counted.value, 42);
    EXPECT_EQ(holder->GetRefCount(), 1);
    EXPECT_EQ(Counted::live, 1);
}

TEST_F(SmartPtrTest, FailingDestructorIsSwallowedOnRelease)
{
    auto* object = new Shared;
    object->throwOnDelete = true;
    // The destructor body throws, but the language still destroys the members, which is what
    // brings live back to zero.
    EXPECT_NO_THROW({ glo::SmartPtr_t<Shared> pointer(object); });
    EXPECT_EQ(Counted::live, 0);
}

TEST(NonCopyable, DerivedClassesCannotBeCopied)
{
    struct Handle : glo::NonCopyable_t {};
    // Checked at compile time; nothing runs.
    static_assert(!std::is_copy_constructible_v<Handle>);
    static_assert(!std::is_copy_assignable_v<Handle>);
    static_assert(std::is_default_constructible_v<Handle>);
}

// ---------------------------------------------------------------- AutoPtr_t, AutoBuffer_t

using AutoPtrTest = ValueTemplates;

TEST_F(AutoPtrTest, EmptyAccessAssertsAtItsFixedSite)
{
    glo::AutoPtr_t<Counted> empty;
    ExpectAssertAt([&] { (void)empty->value; }, "GLO_AutoPtr", 133);
}

TEST_F(AutoPtrTest, ResetDeletesOnlyADifferentObject)
{
    auto* object = new Counted(1);
    glo::AutoPtr_t<Counted> owner(object);
    // Resetting to the held pointer must not delete it, or the next line would read a freed
    // object.
    owner.Reset(object); // the same pointer: kept
    EXPECT_EQ(owner->value, 1);
    owner.Reset(new Counted(2));
    EXPECT_EQ(Counted::live, 1);
    EXPECT_EQ(owner->value, 2);
    glo::AutoPtr_t<Counted> moved(std::move(owner));
    // The move transfers ownership and leaves the source empty.
    EXPECT_FALSE(owner);
    EXPECT_EQ(Counted::live, 1); // the destructor of `moved` frees the last one
}

TEST(AutoBuffer, ResetWithTheSameBlockKeepsIt)
{
    glo::AutoBuffer_t buffer(16);
    void* block = buffer.Get();
    // The 16-byte block comes from the constructor, and resetting with its own address must keep
    // it.
    buffer.Reset(block);
    std::memset(buffer.Get(), 0xAB, 16); // still ours: the address sanitizer would see a freed block
    buffer.Reset(std::malloc(8));
    EXPECT_NE(buffer.Get(), nullptr);
}

// ---------------------------------------------------------------- Array_t

using ArrayTest = ValueTemplates;

TEST_F(ArrayTest, CountCopiesOfOneDefaultElement)
{
    const glo::Array_t<Counted> none(0);
    EXPECT_EQ(none.Size(), 0u);
    // An empty array still gives a begin equal to end.
    EXPECT_EQ(none.begin(), none.end());

    glo::Array_t<Counted> zones(5);
    EXPECT_EQ(zones.Size(), 5u);
    EXPECT_EQ(Counted::live, 5);
    // At most two default constructions for five elements means the rest are copies of one
    // prototype. live being 5 shows any extra prototype was destroyed.
    EXPECT_LE(Counted::defaultBuilt, 2); // one prototype, whatever the count
    zones[4].value = 3;
    // Index 5 equals Size, the first index out of range.
    EXPECT_THROW((void)zones[5], glo::Assert_t);
}

TEST_F(ArrayTest, CopyAndAssignmentReplaceEveryElement)
{
    glo::Array_t<Counted> source(3);
    for (std::uint32_t i = 0; i < source.Size(); ++i)
        source[i].value = static_cast<int>(10 + i);
    glo::Array_t<Counted> target(7);
    target = source;
    ASSERT_EQ(target.Size(), 3u);
    EXPECT_EQ(target[2].value, 12);
    // 3 in source plus 3 in target, so the target's 7 old elements were destroyed.
    EXPECT_EQ(Counted::live, 6);

    const glo::Array_t<Counted> copy(target);
    EXPECT_EQ(copy[0].value, 10);
    EXPECT_NE(&copy[0], &target[0]);
}

TEST_F(ArrayTest, FailedCopyLeavesNothingBehindAndTheTargetIntact)
{
    glo::Array_t<Counted> source(4);
    glo::Array_t<Counted> target(2);
    target[1].value = 5;
    // Two copies succeed and the third throws partway through building the new elements.
    Counted::copiesLeftBeforeThrow = 2;
    EXPECT_THROW(target = source, std::runtime_error);
    // Restored before the checks so no later copy throws.
    Counted::copiesLeftBeforeThrow = -1;
    ASSERT_EQ(target.Size(), 2u);
    EXPECT_EQ(target[1].value, 5);
    // 4 in source plus the target's original 2: the two partial copies were destroyed and the
    // target was left untouched.
    EXPECT_EQ(Counted::live, 6);
}

// ---------------------------------------------------------------- TwoWayLookupTable_t

enum class Color { Black, Red, Green };

TEST(TwoWayLookupTable, FindsBothWaysInTableOrder)
{
    using Table = glo::TwoWayLookupTable_t<unsigned char, Color>;
    // The table keeps the given order rather than sorting, so 255 stays first.
    const Table::Pair_t rows[] = {{255, Color::Black}, {0, Color::Red}, {1, Color::Green}};
    const Table table(rows);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table.begin()->first, 255);

    // Lookups return iterators into the table, and end() when no row matches, as for 2 below.
    const auto byWire = table.FindFirst(1);
    ASSERT_NE(byWire, table.end());
    EXPECT_EQ(byWire->second, Color::Green);
    const auto byDatabase = table.FindSecond(Color::Black);
    ASSERT_NE(byDatabase, table.end());
    EXPECT_EQ(byDatabase->first, 255);
    EXPECT_EQ(table.FindFirst(2), table.end());
}

struct NoCaseEqual {
    bool operator()(const std::string& a, const std::string& b) const
    {
        // Comparing sizes first makes strncasecmp, the POSIX case-insensitive compare, cover both
        // whole strings.
        return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
    }
};

TEST(TwoWayLookupTable, DuplicatesStopTheBuild)
{
    using Table = glo::TwoWayLookupTable_t<int, Color>;
    const Table::Pair_t sameFirst[] = {{1, Color::Red}, {1, Color::Green}};
    const Table::Pair_t sameSecond[] = {{1, Color::Red}, {2, Color::Red}};
    // The array form takes its size from the array and the second form takes an explicit count.
    // Duplicates in either column assert at the same site.
    ExpectAssertAt([&] { Table table(sameFirst); }, "GLO_TwoWayLookupTable", 211);
    ExpectAssertAt([&] { Table table(sameSecond, 2); }, "GLO_TwoWayLookupTable", 211);

    // Duplicates are judged by the table's own equality.
    using Named = glo::TwoWayLookupTable_t<std::string, int, NoCaseEqual>;
    const Named::Pair_t names[] = {{"Red", 1}, {"RED", 2}};
    // Red and RED are different strings but equal under NoCaseEqual, so the build fails.
    ExpectAssertAt([&] { Named table(names); }, "GLO_TwoWayLookupTable", 211);
}

// ---------------------------------------------------------------- CheckedUShort, StopWatch_t

TEST(CheckedUShort, StoresWhatFitsAndRefusesTheRest)
{
    std::uint16_t field = 7;
    // The arguments are the value, the destination, and the source file and line that a refusal
    // records.
    glo::CheckedUShort(65535, field, "IOG_Wpt", 12);
    EXPECT_EQ(field, 65535);
    try {
        glo::CheckedUShort(65536, field, "IOG_Wpt", 13);
        FAIL() << "no glo::OutOfRange_t";
    } catch (const glo::OutOfRange_t& e) {
        EXPECT_STREQ(e.GetSourceFile(), "IOG_Wpt");
        EXPECT_EQ(e.GetLine(), 13);
    }
    // The refused value leaves the field as it was.
    EXPECT_EQ(field, 65535);
}

TEST(StopWatch, ElapsedSurvivesOneWrapOfTheTickCount)
{
    glo::StopWatch_t watch;
    // Elapsed takes the current tick as an argument, and a watch that never started reports 0.
    EXPECT_EQ(watch.Elapsed(1234), 0u); // never started
    watch.Start(0xFFFFFF00u);
    EXPECT_TRUE(watch.IsRunning());
    // Unsigned subtraction wraps: 0x100 - 0xFFFFFF00 is 0x100 + 0x100 = 0x200.
    EXPECT_EQ(watch.Elapsed(0x00000100u), 0x200u);
    watch.Stop(0x00000010u);
    // After Stop at 0x10 the result stays at 0x10 - 0xFFFFFF00 = 0x110, whatever tick is passed.
    EXPECT_EQ(watch.Elapsed(0x7FFFFFFFu), 0x110u); // stopped: the current tick no longer counts
}

TEST(StopWatch, TickCountIsMonotonicMillisecondsModulo32Bits)
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // The monotonic clock in milliseconds, truncated to 32 bits as the tick count is.
    const auto expected = static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                                     static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
    const std::uint32_t tick = glo::GetTickCount();
    // The unsigned difference tolerates a wrap between the two readings. A tick earlier than
    // expected would wrap to a huge value and fail.
    EXPECT_LT(static_cast<std::uint32_t>(tick - expected), 1000u);
}

} // namespace

/*
 * Tests how event timestamps, which may count nanoseconds or absolute ticks, are brought to
 * nanoseconds. The unit is decided by comparing a stamp with both clock readings taken at about
 * the same time, and stays open when neither is near. EventTimestampClock keeps that decision: it
 * can be calibrated up front, or it decides at the first delivered event by calling the supplied
 * clock reader. Simulated readings derived from one uptime keep both clocks consistent.
 */
#include "platform/macos/portable/event_timestamp.h"

#include <gtest/gtest.h>

#include <limits>

namespace dtm::macos {
namespace {

constexpr Timebase appleSilicon{125, 3};  // 41.67 ns a tick
constexpr Timebase intel{1, 1};

constexpr std::uint64_t millisecond = 1'000'000;
constexpr std::uint64_t second = 1000 * millisecond;

/// The machine's clocks after `uptime` nanoseconds awake.
ClockReading readingAt(std::uint64_t uptime, Timebase timebase) {
    // Ticks are nanoseconds times denom over numer, rounded down. With 125/3, one second gives
    // 1,000,000,000 * 3 / 125 = 24,000,000 ticks. Multiplying first keeps the precision, and the
    // uptimes used here are far too small to overflow.
    return {uptime, uptime * timebase.denom / timebase.numer};
}

TEST(MacosEventTimestamp, DecidesTheUnitFromOneTimestampAndTheClocks) {
    struct Case {
        const char* what;
        Timebase timebase;
        std::uint64_t uptime;     // when the clocks are read
        std::uint64_t stampedAt;  // when the event was stamped, as uptime nanoseconds
        TimestampUnit stampUnit;  // how the event counts
        std::optional<TimestampUnit> expected;
    };
    // The late rows show that a stamp need only be near one reading. At 20 s the clocks read
    // 20,000,000,000 ns and 480,000,000 ticks. A tick stamp from 15 s is 360,000,000, three
    // quarters of the tick reading but less than a fiftieth of the nanosecond one. With a 1/1
    // timebase both readings are equal and the answer is nanoseconds.
    const Case cases[] = {
        {"nanoseconds, fresh event", appleSilicon, 3 * 3600 * second, 3 * 3600 * second,
         TimestampUnit::nanoseconds, TimestampUnit::nanoseconds},
        {"ticks, fresh event", appleSilicon, 3 * 3600 * second, 3 * 3600 * second,
         TimestampUnit::absoluteTicks, TimestampUnit::absoluteTicks},
        {"ticks, delivered five seconds late", appleSilicon, 20 * second, 15 * second,
         TimestampUnit::absoluteTicks, TimestampUnit::absoluteTicks},
        {"nanoseconds, delivered five seconds late", appleSilicon, 20 * second, 15 * second,
         TimestampUnit::nanoseconds, TimestampUnit::nanoseconds},
        {"ticks, one second after start-up", appleSilicon, second, second,
         TimestampUnit::absoluteTicks, TimestampUnit::absoluteTicks},
        {"one unit where a tick is a nanosecond", intel, 3600 * second, 3600 * second,
         TimestampUnit::nanoseconds, TimestampUnit::nanoseconds},
    };
    for (const Case& c : cases) {
        // The stamp is built from stampedAt, while the clocks are read at uptime; the gap between
        // the two is the delivery delay.
        const std::uint64_t timestamp = c.stampUnit == TimestampUnit::nanoseconds
                                            ? c.stampedAt
                                            : readingAt(c.stampedAt, c.timebase).absoluteTicks;
        EXPECT_EQ(decideTimestampUnit(timestamp, readingAt(c.uptime, c.timebase), c.timebase),
                  c.expected)
            << c.what;
    }
}

TEST(MacosEventTimestamp, ANanosecondClockThatAlsoCountedSleepStaysNanoseconds) {
    // Awake for an hour, asleep for two: a clock that kept counting is three times the uptime,
    // still far nearer the nanosecond reading than the tick reading.
    const ClockReading now = readingAt(3600 * second, appleSilicon);
    // The stamp is 3 times the nanosecond reading but 125 times the tick reading of
    // 86,400,000,000.
    EXPECT_EQ(decideTimestampUnit(3 * 3600 * second, now, appleSilicon),
              TimestampUnit::nanoseconds);
}

TEST(MacosEventTimestamp, CannotTellFromWhatIsNoTimestamp) {
    const ClockReading now = readingAt(3600 * second, appleSilicon);
    EXPECT_EQ(decideTimestampUnit(0, now, appleSilicon), std::nullopt) << "an unstamped event";
    // The tick reading is 86,400,000,000 here, so 1000 is tens of millions of times too small even
    // for the lower clock.
    EXPECT_EQ(decideTimestampUnit(1000, now, appleSilicon), std::nullopt) << "far below both";
    EXPECT_EQ(decideTimestampUnit(std::numeric_limits<std::uint64_t>::max(), now, appleSilicon),
              std::nullopt)
        << "far above both";
    EXPECT_EQ(decideTimestampUnit(3600 * second, ClockReading{}, appleSilicon), std::nullopt)
        << "no clock reading";
    EXPECT_EQ(decideTimestampUnit(3600 * second, now, Timebase{0, 0}), std::nullopt)
        << "no timebase";
}

TEST(MacosEventTimestamp, TicksBecomeNanosecondsExactlyAndWithoutOverflow) {
    // 3 * 125 / 3 is exactly 125, while 4 * 125 / 3 is 166.67 and loses its fraction.
    EXPECT_EQ(nanosecondsFromTicks(3, appleSilicon), 125u);
    EXPECT_EQ(nanosecondsFromTicks(4, appleSilicon), 166u) << "rounded down";
    EXPECT_EQ(nanosecondsFromTicks(123456789, intel), 123456789u);
    // A tick count whose product with the numerator does not fit in 64 bits.
    const std::uint64_t large = std::numeric_limits<std::uint64_t>::max() / 100;
    // The expected value divides before it multiplies and adds the remainder's share separately,
    // so it stays within 64 bits and is still exact.
    EXPECT_EQ(nanosecondsFromTicks(large, appleSilicon), large / 3 * 125 + large % 3 * 125 / 3);
    // Here the result itself, about 41.67 times the largest value, cannot fit, so it is held at
    // the maximum instead of wrapping to a small time.
    EXPECT_EQ(nanosecondsFromTicks(std::numeric_limits<std::uint64_t>::max(), appleSilicon),
              std::numeric_limits<std::uint64_t>::max())
        << "saturates";
    EXPECT_EQ(nanosecondsFromTicks(42, Timebase{0, 0}), 42u) << "no timebase: unchanged";
}

TEST(MacosEventTimestamp, TheClockKeepsTheShiftTapWindowInNanosecondsForBothUnits) {
    // A Shift press and its release 150 ms later, as the core measures them: the difference it
    // sees must be 150 ms whatever the events count in.
    const std::uint64_t pressedAt = 7200 * second;
    const std::uint64_t releasedAt = pressedAt + 150 * millisecond;
    for (const auto unit : {TimestampUnit::nanoseconds, TimestampUnit::absoluteTicks}) {
        const auto stamp = [&](std::uint64_t uptime) {
            return unit == TimestampUnit::nanoseconds
                       ? uptime
                       : readingAt(uptime, appleSilicon).absoluteTicks;
        };
        EventTimestampClock clock(appleSilicon);
        // Calibrating one second before the press settles the unit before the first delivery.
        clock.calibrate(stamp(pressedAt - second), readingAt(pressedAt - second, appleSilicon));
        ASSERT_EQ(clock.unit(), unit);
        int readings = 0;
        // Counts its calls and returns an empty reading, so any use of it would show in the count
        // checked below.
        const auto readNow = [&] {
            ++readings;
            return ClockReading{};
        };
        const std::uint64_t elapsed = clock.nanoseconds(stamp(releasedAt), readNow) -
                                      clock.nanoseconds(stamp(pressedAt), readNow);
        // A tick is about 41.67 ns, so the 100 ns tolerance leaves room for rounding both stamps
        // down to whole ticks.
        EXPECT_NEAR(static_cast<double>(elapsed), 150.0 * millisecond, 100.0);
        EXPECT_EQ(readings, 0) << "a decided clock reads no clocks";
    }
}

TEST(MacosEventTimestamp, AnUndecidedClockDecidesFromTheFirstDeliveredEventAndKeepsIt) {
    EventTimestampClock clock(appleSilicon);
    clock.calibrate(0, readingAt(60 * second, appleSilicon));  // a fresh event without a stamp
    EXPECT_EQ(clock.unit(), std::nullopt);

    // 61 s is 1,464,000,000 ticks. The one call below must both settle the unit and convert this
    // stamp, giving about 61,000,000,000 ns.
    const std::uint64_t ticks = readingAt(61 * second, appleSilicon).absoluteTicks;
    EXPECT_NEAR(static_cast<double>(
                    clock.nanoseconds(ticks, [] { return readingAt(61 * second, appleSilicon); })),
                61.0 * second, 100.0);
    EXPECT_EQ(clock.unit(), TimestampUnit::absoluteTicks);

    // Decided for good: a later calibration cannot change it.
    clock.calibrate(62 * second, readingAt(62 * second, appleSilicon));
    // On its own, the last stamp matches the nanosecond reading and not the 1,488,000,000 ticks,
    // so a clock that was still open would have chosen nanoseconds.
    EXPECT_EQ(clock.unit(), TimestampUnit::absoluteTicks);
}

TEST(MacosEventTimestamp, AnUndecidableClockTakesNanosecondsAsDocumented) {
    EventTimestampClock clock(Timebase{0, 0});
    // Without a timebase no unit can be settled, so the stamp passes through unchanged and the
    // unit stays empty.
    EXPECT_EQ(clock.nanoseconds(5 * second, [] { return ClockReading{}; }), 5 * second);
    EXPECT_EQ(clock.unit(), std::nullopt);
}

}  // namespace
}  // namespace dtm::macos

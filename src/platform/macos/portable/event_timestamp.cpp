#include "platform/macos/portable/event_timestamp.h"

#include <algorithm>
#include <limits>

namespace dtm::macos {
namespace {

bool usable(Timebase timebase) {
    return timebase.numer != 0 && timebase.denom != 0;
}

/// How many times apart two positive values are: 1 when equal, never less.
double factorApart(double a, double b) {
    return a > b ? a / b : b / a;
}

}  // namespace

std::optional<TimestampUnit> decideTimestampUnit(std::uint64_t timestamp, ClockReading now,
                                                 Timebase timebase) {
    if (!usable(timebase)) return std::nullopt;
    if (timebase.numer == timebase.denom) return TimestampUnit::nanoseconds;
    if (timestamp == 0 || now.uptimeNanoseconds == 0 || now.absoluteTicks == 0) {
        return std::nullopt;
    }
    const auto stamp = static_cast<double>(timestamp);
    const double fromNanoseconds = factorApart(stamp, static_cast<double>(now.uptimeNanoseconds));
    const double fromTicks = factorApart(stamp, static_cast<double>(now.absoluteTicks));
    // The two readings lie one tick length apart; a timestamp further than that from the nearer
    // one is in neither unit.
    const double tickFactor =
        factorApart(static_cast<double>(timebase.numer), static_cast<double>(timebase.denom));
    if (std::min(fromNanoseconds, fromTicks) > tickFactor) return std::nullopt;
    return fromNanoseconds <= fromTicks ? TimestampUnit::nanoseconds : TimestampUnit::absoluteTicks;
}

std::uint64_t nanosecondsFromTicks(std::uint64_t ticks, Timebase timebase) {
    if (!usable(timebase)) return ticks;
    // ticks * numer / denom without an intermediate beyond 64 bits: whole denominators first,
    // then the remainder (below denom, so its product with numer fits).
    const std::uint64_t whole = ticks / timebase.denom;
    const std::uint64_t rest = ticks % timebase.denom;
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    if (whole > largest / timebase.numer) return largest;
    const std::uint64_t wholePart = whole * timebase.numer;
    const std::uint64_t restPart = rest * timebase.numer / timebase.denom;
    return wholePart > largest - restPart ? largest : wholePart + restPart;
}

void EventTimestampClock::calibrate(std::uint64_t timestamp, ClockReading now) {
    if (!unit_) unit_ = decideTimestampUnit(timestamp, now, timebase_);
}

std::uint64_t EventTimestampClock::inNanoseconds(std::uint64_t timestamp) const {
    if (unit_ == TimestampUnit::absoluteTicks) return nanosecondsFromTicks(timestamp, timebase_);
    return timestamp;
}

}  // namespace dtm::macos

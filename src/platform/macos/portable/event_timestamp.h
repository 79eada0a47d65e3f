#pragma once

#include <cstdint>
#include <optional>

namespace dtm::macos {

/// How long one tick of the machine's absolute time is: `numer / denom` nanoseconds. 1/1 on Intel
/// Macs; 125/3 (41.67 ns) on Apple silicon.
struct Timebase {
    std::uint32_t numer = 1;
    std::uint32_t denom = 1;
};

/// The two units an event timestamp may count in. Both count from start-up and stand still while
/// the machine sleeps; they differ only where the timebase is not 1/1.
enum class TimestampUnit { nanoseconds, absoluteTicks };

/// The machine's start-up clock read at one moment in both units: nanoseconds of uptime and
/// absolute-time ticks.
struct ClockReading {
    std::uint64_t uptimeNanoseconds = 0;
    std::uint64_t absoluteTicks = 0;
};

/// Which unit `timestamp`, stamped at about the moment of `now`, counts in: the one whose reading
/// lies nearer to it by ratio (the two readings differ by the timebase's factor, so a delay of
/// seconds or a clock that also counted sleep cannot move it to the other). Nanoseconds whenever
/// the two units are the same length. Absent when it cannot tell: a zero timestamp or reading, an
/// unusable timebase, or a timestamp far from both readings.
std::optional<TimestampUnit> decideTimestampUnit(std::uint64_t timestamp, ClockReading now,
                                                 Timebase timebase);

/// Absolute-time ticks in nanoseconds, exact to the nanosecond below; the largest value when the
/// result does not fit. Unchanged for an unusable timebase.
std::uint64_t nanosecondsFromTicks(std::uint64_t ticks, Timebase timebase);

/// Turns event timestamps into nanoseconds since start-up. The unit is decided once, from the
/// first timestamp offered with a clock reading of its moment (a freshly created event, or else
/// the first delivered one), and kept for good. While undecided, a timestamp is taken as
/// nanoseconds, the unit the event services document.
class EventTimestampClock {
  public:
    explicit EventTimestampClock(Timebase timebase) : timebase_(timebase) {}

    /// Decides the unit from `timestamp`, stamped at about `now`, unless already decided.
    void calibrate(std::uint64_t timestamp, ClockReading now);
    std::optional<TimestampUnit> unit() const { return unit_; }

    /// The timestamp in nanoseconds since start-up. While undecided, `readNow()` gives the clock
    /// reading at delivery to decide from; it is called at most once per call.
    template <class ReadNow>
    std::uint64_t nanoseconds(std::uint64_t timestamp, ReadNow&& readNow) {
        if (!unit_) calibrate(timestamp, readNow());
        return inNanoseconds(timestamp);
    }

  private:
    std::uint64_t inNanoseconds(std::uint64_t timestamp) const;

    Timebase timebase_;
    std::optional<TimestampUnit> unit_;
};

}  // namespace dtm::macos

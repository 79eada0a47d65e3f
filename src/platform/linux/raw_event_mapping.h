#pragma once

#include <cstdint>
#include <optional>

namespace dtm::linux_backend {

/// Pointer buttons held, as the raw button events report them.
struct HeldButtons {
    bool left = false;
    bool right = false;
    bool other = false;
};

/// The event type of a button press: left 1, right 3, the wheel buttons 4-7 scroll 22, every
/// other button 25. Absent for button 0.
std::optional<std::uint32_t> buttonDownType(int button);

/// Records a press or release in the held set (wheel buttons are never held).
void trackButton(HeldButtons& held, int button, bool down);

/// The event type of pointer motion: dragged while a button is held (left 6, right 7, other 27),
/// moved 5 otherwise.
std::uint32_t motionType(const HeldButtons& held);

/// Turns the server's 32-bit millisecond event times (which wrap after about 49 days) into one
/// running count of nanoseconds on the server's monotonic clock.
class ServerClock {
  public:
    std::uint64_t nanoseconds(std::uint32_t serverMilliseconds);

  private:
    bool started_ = false;
    std::uint32_t last_ = 0;
    std::uint64_t wraps_ = 0;
};

}  // namespace dtm::linux_backend

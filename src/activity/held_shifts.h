#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace dtm {

/// The Shift keys seen going down and not yet up: a set of key codes kept inline, so that the
/// typing activity stays a plain value that never allocates. Only the two Shift codes ever enter
/// it; the capacity leaves room for a repeated report of either without growing.
class HeldShifts {
  public:
    static constexpr std::size_t capacity = 4;

    /// Adds the code; true when it was not there before. A full set refuses new codes (false).
    bool insert(std::uint16_t code) noexcept {
        if (contains(code) || count_ == capacity) return false;
        codes_[count_++] = code;
        return true;
    }
    /// Removes the code when present.
    void erase(std::uint16_t code) noexcept {
        for (std::size_t i = 0; i < count_; ++i) {
            if (codes_[i] != code) continue;
            codes_[i] = codes_[--count_];
            return;
        }
    }
    bool contains(std::uint16_t code) const noexcept {
        for (std::size_t i = 0; i < count_; ++i)
            if (codes_[i] == code) return true;
        return false;
    }
    std::size_t size() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }
    void clear() noexcept { count_ = 0; }

    friend bool operator==(const HeldShifts& a, const HeldShifts& b) noexcept {
        if (a.count_ != b.count_) return false;
        for (std::size_t i = 0; i < a.count_; ++i)
            if (!b.contains(a.codes_[i])) return false;
        return true;
    }

  private:
    std::array<std::uint16_t, capacity> codes_{};
    std::size_t count_ = 0;
};

}  // namespace dtm

#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dtm {

/// A small set of virtual key codes in ascending order. Room for a handful of held keys is
/// reserved up front, so that the key-event path does not allocate.
class KeyCodeSet {
  public:
    KeyCodeSet() { codes_.reserve(16); }

    void insert(std::uint16_t code) {
        const auto at = std::lower_bound(codes_.begin(), codes_.end(), code);
        if (at == codes_.end() || *at != code) codes_.insert(at, code);
    }
    void erase(std::uint16_t code) {
        const auto at = std::lower_bound(codes_.begin(), codes_.end(), code);
        if (at != codes_.end() && *at == code) codes_.erase(at);
    }
    bool contains(std::uint16_t code) const {
        return std::binary_search(codes_.begin(), codes_.end(), code);
    }
    /// Keeps only the codes for which `keep` answers true.
    template <class Predicate>
    void retainIf(Predicate&& keep) {
        codes_.erase(std::remove_if(codes_.begin(), codes_.end(),
                                    [&](std::uint16_t code) { return !keep(code); }),
                     codes_.end());
    }
    void clear() noexcept { codes_.clear(); }

    bool empty() const noexcept { return codes_.empty(); }
    std::size_t size() const noexcept { return codes_.size(); }
    auto begin() const noexcept { return codes_.begin(); }
    auto end() const noexcept { return codes_.end(); }

  private:
    std::vector<std::uint16_t> codes_;
};

}  // namespace dtm

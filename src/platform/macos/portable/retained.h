#pragma once

#include <utility>

namespace dtm::macos {

/// One owned reference to a reference-counted platform object, released when the holder goes.
///
/// The platform's ownership rule decides how a reference enters: what a Create or Copy call
/// returns already belongs to the caller and is adopted; what a Get call returns belongs to
/// someone else and is retained. Adopting right at the call site means no early return can leak
/// it. `Counting` supplies `retain(ref)` and `release(ref)`; a null reference is never passed to
/// either.
template <class Ref, class Counting>
class Retained {
  public:
    Retained() noexcept = default;

    /// Takes over a reference the caller already owns (the result of a Create or Copy call).
    [[nodiscard]] static Retained adopt(Ref ref) noexcept {
        Retained owner;
        owner.ref_ = ref;
        return owner;
    }
    /// Takes a reference of its own (for the result of a Get call, owned elsewhere).
    [[nodiscard]] static Retained retain(Ref ref) noexcept {
        if (ref) Counting::retain(ref);
        return adopt(ref);
    }

    Retained(const Retained& other) noexcept : ref_(other.ref_) {
        if (ref_) Counting::retain(ref_);
    }
    Retained(Retained&& other) noexcept : ref_(std::exchange(other.ref_, nullptr)) {}
    Retained& operator=(Retained other) noexcept {
        std::swap(ref_, other.ref_);
        return *this;
    }
    ~Retained() {
        if (ref_) Counting::release(ref_);
    }

    Ref get() const noexcept { return ref_; }
    explicit operator bool() const noexcept { return ref_ != nullptr; }
    void reset() noexcept { *this = Retained(); }

  private:
    Ref ref_ = nullptr;
};

}  // namespace dtm::macos

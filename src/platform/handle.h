#pragma once

#include <memory>
#include <utility>

namespace dtm::platform {

/// Base of every object a backend hands out behind a handle. A backend derives its own body
/// type (holding a CF reference, a GObject, a simulated node, ...) and releases the underlying
/// resource in the body's destructor.
class HandleBody {
  public:
    HandleBody() = default;
    HandleBody(const HandleBody&) = delete;
    HandleBody& operator=(const HandleBody&) = delete;
    virtual ~HandleBody() = default;
};

/// A reference-counted platform handle: copying retains, destruction of the last copy releases.
/// An empty handle stands for a null reference (a failed create or copy call).
template <class Body>
class Handle {
  public:
    Handle() = default;
    explicit Handle(std::shared_ptr<Body> body) : body_(std::move(body)) {}

    explicit operator bool() const noexcept { return body_ != nullptr; }
    Body* get() const noexcept { return body_.get(); }
    Body* operator->() const noexcept { return body_.get(); }
    Body& operator*() const noexcept { return *body_; }

    /// The backend's own body type, or null when the handle is empty or of another backend.
    template <class T>
    T* as() const noexcept {
        return dynamic_cast<T*>(body_.get());
    }

    /// Identity of the underlying reference (not content equality).
    bool sameReference(const Handle& other) const noexcept { return body_ == other.body_; }

    void reset() noexcept { body_.reset(); }

  private:
    std::shared_ptr<Body> body_;
};

/// A source of callbacks that delivers on the main loop while it is added to it.
class RunLoopSourceBody : public HandleBody {};
using RunLoopSource = Handle<RunLoopSourceBody>;

}  // namespace dtm::platform

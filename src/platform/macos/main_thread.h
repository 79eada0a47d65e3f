#pragma once

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace dtm::macos {

/// Whether the calling thread is the main thread (the one that runs the main run loop).
bool isMainThread() noexcept;

/// Runs `work(context)` on the main thread and waits for it: directly when called there,
/// otherwise through the main dispatch queue.
void runOnMainThreadAndWait(void* context, void (*work)(void*));

/// Calls `function` on the main thread and returns its result. Text input sources and key
/// translation must only be used from the main thread; the core already calls from there, and
/// this keeps that true for any other caller. An exception thrown by `function` is passed back to
/// the caller rather than through the dispatch queue.
template <class Function>
auto onMainThread(Function&& function) -> std::invoke_result_t<Function&> {
    using Result = std::invoke_result_t<Function&>;
    if (isMainThread()) return function();
    struct Call {
        Function* function;
        std::optional<Result> result;
        std::exception_ptr failure;
    } call{&function, std::nullopt, nullptr};
    runOnMainThreadAndWait(&call, [](void* context) {
        auto& pending = *static_cast<Call*>(context);
        try {
            pending.result.emplace((*pending.function)());
        } catch (...) {
            pending.failure = std::current_exception();
        }
    });
    if (call.failure) std::rethrow_exception(call.failure);
    return std::move(*call.result);
}

}  // namespace dtm::macos

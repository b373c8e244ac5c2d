/*
 * Opens the machine at most once, under a mutex, and keeps either its address or the exception in
 * state shared by the copies.
 */
#include "app/lazy_platform.h"

#include <utility>

namespace pellucor::app {

LazyPlatform::LazyPlatform(Open open) : state_(std::make_shared<State>()) {
    state_->open = std::move(open);
}

LazyPlatform::LazyPlatform(platform::Platform& opened) : state_(std::make_shared<State>()) {
    state_->opened = &opened;
}

platform::Platform& LazyPlatform::get() const {
    const std::lock_guard lock(state_->mutex);
    if (state_->opened)
        return *state_->opened;
    if (state_->failure)
        std::rethrow_exception(state_->failure);
    try {
        // Emptying open first drops the callable and its captures once the call ends, even by
        // throwing.
        state_->opened = &std::exchange(state_->open, nullptr)();
    } catch (...) {
        state_->failure = std::current_exception();
        throw;
    }
    return *state_->opened;
}

bool LazyPlatform::is_open() const {
    // Waits while another thread is opening the machine.
    const std::lock_guard lock(state_->mutex);
    return state_->opened != nullptr;
}

}  // namespace pellucor::app

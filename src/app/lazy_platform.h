// The machine the GUI works on, opened when it is first needed rather than at start: the password
// gate goes on the screen first, and reading (on a first start seeding) the machine comes after.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/platform.h"

namespace pellucor::app {

class LazyPlatform {
public:
    // Opens the machine; throws std::runtime_error with a message for the user when it cannot.
    using Open = std::function<platform::Platform&()>;

    explicit LazyPlatform(Open open);
    // A machine that is open already.
    LazyPlatform(platform::Platform& opened);  // NOLINT(google-explicit-constructor)

    // The machine, opened on the first call from any thread. A failure is remembered: every
    // later call throws the same error without trying again.
    platform::Platform& get() const;
    bool is_open() const;

private:
    struct State {
        std::mutex mutex;
        Open open;
        platform::Platform* opened = nullptr;
        std::exception_ptr failure;
    };
    std::shared_ptr<State> state_;  // shared by the copies
};

}  // namespace pellucor::app

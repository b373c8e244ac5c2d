// Real steady time and real sleeping.
#include <chrono>
#include <thread>

#include "platform/win32/facilities.h"

namespace pellucor::platform::win32 {

namespace {

class SteadyClock final : public Clock {
public:
    double steady_seconds() override {
        const auto since_epoch = std::chrono::steady_clock::now().time_since_epoch();
        return std::chrono::duration<double>(since_epoch).count();
    }

    void sleep_for(std::chrono::duration<double> duration) override {
        std::this_thread::sleep_for(duration);
    }
};

}  // namespace

std::unique_ptr<Clock> make_clock() {
    return std::make_unique<SteadyClock>();
}

}  // namespace pellucor::platform::win32

// The one door from the engine to the machine. `core/` holds a Platform& and reaches Windows
// (or the sandbox that stands in for it) only through these facilities.
#pragma once

#include "platform/clock.h"
#include "platform/commands.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/metrics.h"
#include "platform/probe.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "platform/shell.h"

namespace pellucor::platform {

class Platform {
public:
    virtual ~Platform() = default;

    virtual Registry& registry() = 0;
    virtual Commands& commands() = 0;
    virtual Shell& shell() = 0;
    virtual Processes& processes() = 0;
    virtual Metrics& metrics() = 0;
    virtual Probe& probe() = 0;
    virtual Http& http() = 0;
    virtual Environment& environment() = 0;
    virtual Files& files() = 0;
    virtual Clock& clock() = 0;
};

}  // namespace pellucor::platform

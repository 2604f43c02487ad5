#pragma once

#include <cstdint>

// The monotonic clock of the device links' time windows (the configuration
// read's 5000/2000/500 ms). The application uses the steady clock; tests
// substitute a faster one so the windows pass quickly.
class LinkClock
{
public:
    virtual ~LinkClock() = default;
    virtual int64_t nowMs() const = 0;
};

class SteadyLinkClock final : public LinkClock
{
public:
    int64_t nowMs() const override;
};

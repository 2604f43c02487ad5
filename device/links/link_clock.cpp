/*
 * Turns the steady clock, which never runs backwards, into whole milliseconds for the link
 * windows.
 */
#include "device/links/link_clock.h"

#include <chrono>

int64_t SteadyLinkClock::nowMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

#pragma once

// How long a test waits for something it expects to happen. Waits poll and
// end as soon as the condition holds, so a generous limit costs nothing when
// the machine is quick and keeps a loaded or small machine (sanitizers, other
// builds beside the suite) from failing a test that is only slow.
constexpr int kGenerousWaitMs = 60000;

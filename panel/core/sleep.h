#pragma once

// The panel's pauses, through the shared sleep utility so that tests can run
// them on the fake clock.

namespace panel {

// Whole seconds are slept in one piece above 1000 ms, then the rest.
void Sleep(unsigned int ms);
void Sleep(int ms);

}  // namespace panel

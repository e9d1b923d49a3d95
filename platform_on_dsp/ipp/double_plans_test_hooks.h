#pragma once

// Test only: never called by library code.

namespace platform::ipp {

// With false, plans made from then on are estimated instead of measured, so a
// test process does not spend seconds measuring lengths it uses once. Test
// executables link platform_ipp_estimated_plans, which does this before main.
void MeasureDoublePlansForTesting(bool measure);

}  // namespace platform::ipp

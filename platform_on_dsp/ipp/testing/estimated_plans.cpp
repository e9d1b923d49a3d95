// Linked into test executables: double-precision FFT plans in tests are
// estimated, not measured (double_plans_test_hooks.h says why).

#include "platform_on_dsp/ipp/double_plans_test_hooks.h"

namespace {

[[maybe_unused]] const bool kPlansEstimated = [] {
  platform::ipp::MeasureDoublePlansForTesting(false);
  return true;
}();

}  // namespace

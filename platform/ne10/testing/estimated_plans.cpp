// Linked into every test executable (cmake/Components.cmake): FFT plans in
// tests are estimated, not measured (fftw_plan_cache_test_hooks.h says why).

#include "platform/ne10/fftw_plan_cache_test_hooks.h"

namespace {

[[maybe_unused]] const bool kPlansEstimated = [] {
  platform::fftw::MeasurePlansForTesting(false);
  return true;
}();

}  // namespace

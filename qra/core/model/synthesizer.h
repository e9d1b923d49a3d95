#pragma once

// The LMX2594's phase detector runs at 160 MHz on both models: the frequency
// plan's integer and fractional parts and the VCO table's rows are counted
// in it.

namespace qra {

constexpr double kLmxPhaseDetectorMHz = 160.0;

}  // namespace qra

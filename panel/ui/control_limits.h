#pragma once

// What the six buttons may ask of a KQ10: the sweep stays inside the range
// the analyzer measures, the span on the 1-2-5 walk between the narrowest
// and widest that fit it, and the reference level within what its input
// takes. A step that would leave these is refused (the control stays), so
// no sweep is ever set up for frequencies below 0 Hz or above the top.

namespace panel {

// The KQ10's frequency range, Hz.
inline constexpr double kLowestFrequency = 1.0;
inline constexpr double kHighestFrequency = 4.4e9;
// The widest span of the walk inside that range (8 GHz would not fit), and
// the narrowest whose sweep is one capture (1.6 Hz RBW): a narrower one
// needs a streamed capture of seconds per sweep.
inline constexpr double kWidestSpan = 4e9;
inline constexpr double kNarrowestSpan = 1000.0;
// dBm: the analyzer's largest input level, and a floor 100 dB above which
// still shows its noise at the narrowest RBW.
inline constexpr double kHighestRefLevel = 20.0;
inline constexpr double kLowestRefLevel = -100.0;

// The centre nearest `centre` whose sweep of `span` lies inside the range.
double CentreInRange(double centre, double span);
// `span` when it lies inside [kNarrowestSpan, kWidestSpan], else `current`.
double SpanInRange(double span, double current);
// `level` held to [kLowestRefLevel, kHighestRefLevel].
double RefLevelInRange(double level);

}  // namespace panel

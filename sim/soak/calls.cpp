/*
 * Gives each kind of call its time limit, with 120 seconds for values outside the enumeration.
 */
#include "sim/soak/calls.h"

namespace soak {

std::chrono::milliseconds Limit(Bound bound) {
  using std::chrono::seconds;
  switch (bound) {
    case Bound::kQuick: return seconds(30);
    case Bound::kTransfer: return seconds(120);
    case Bound::kOpenClose: return seconds(120);
  }
  return seconds(120);
}

}  // namespace soak

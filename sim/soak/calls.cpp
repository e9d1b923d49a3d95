#include "sim/soak/calls.h"

namespace soak {

std::chrono::milliseconds Limit(Bound bound) {
  using std::chrono::seconds;
  switch (bound) {
    case Bound::kQuick: return seconds(20);
    case Bound::kTransfer: return seconds(40);
    case Bound::kOpenClose: return seconds(60);
  }
  return seconds(60);
}

}  // namespace soak

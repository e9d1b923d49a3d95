#pragma once

// EngineHost: what a wz engine sees of its device. The device pushes the
// engines their data (StoreData); an engine reaches back only for the
// transport's transfer status, on which a streaming engine's wait for input,
// and a fetch's wait for its output, end once it is nonzero. The device
// hands it to the engine factory once per engine (engine_factory.h); the
// engine calls it from its own thread and from the fetching one, so it must
// not block and may be called from any thread.

#include <functional>

namespace wz {

struct EngineHost {
  // The transport's transfer status; empty for a stream that never fails
  // (an engine on synthetic data).
  std::function<int()> transferStatus;
};

}  // namespace wz

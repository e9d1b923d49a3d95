#pragma once

// Where the plan cache keeps FFTW's wisdom (its measurements) between
// processes, so that a process plans a length that an earlier one measured at
// once. The layer knows no folder of its own: a library that owns a per-user
// data folder supplies the store.

#include <string>

namespace platform::fftw {

// The plan cache calls the store under its own lock and the process planner
// lock (fftw_process_lock.h), when a measured plan is missing: Load, FFTW
// plans, then Save when the wisdom grew.
class WisdomStore {
 public:
  virtual ~WisdomStore() = default;

  // The wisdom text last saved; empty when there is none or it cannot be
  // read. A damaged text is harmless: FFTW rejects it as a whole.
  virtual std::string Load() = 0;

  // Replaces the stored wisdom. A failure only costs a later process the
  // measurements, so it is not reported.
  virtual void Save(const std::string& wisdom) = 0;
};

// The store used from the next missing plan on; null for none (the default).
// `store` must stay valid until it is replaced or the process ends.
void UseWisdomStore(WisdomStore* store);

}  // namespace platform::fftw

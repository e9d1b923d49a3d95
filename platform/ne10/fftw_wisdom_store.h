#pragma once

// Where the plan cache keeps FFTW's wisdom (its measurements) between
// processes, so that a process plans a length that an earlier one measured at
// once. The layer knows no folder of its own: a library that owns a per-user
// data folder supplies the store.

#include <string>

namespace platform::fftw {

// Every call is made by the plan cache under its lock, in this order when a
// plan is missing: Lock, then (when it succeeded) Load, FFTW plans, Save when
// the wisdom grew, and Unlock.
class WisdomStore {
 public:
  virtual ~WisdomStore() = default;

  // FFTW's wisdom calls bypass the planner lock that FFTW takes for itself,
  // so while the cache reads wisdom in, plans and writes it out, the store
  // must keep every other library of the process that uses a store from doing
  // the same (other processes may be kept out as well). May block. False when
  // the lock cannot be had: the cache then plans without the store.
  virtual bool Lock() = 0;
  virtual void Unlock() = 0;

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

#pragma once

// The lock that keeps every library of a process that uses this layer from
// touching FFTW's planner state at the same time as another. FFTW's own
// planner lock (UseThreadSafePlanners) covers making and destroying plans, but
// not reading or writing wisdom; and each of our libraries has its own copy of
// this layer, with hidden symbols, so no mutex of ours is shared between them.
// What they do share is the process's executable: the lock is an exclusive
// flock on it, taken through an open file of each holder's own, which the
// system grants to one open file at a time (so to one library of the process
// at a time; processes of the same program queue too, which only keeps their
// measurements from disturbing each other). The system releases it when its
// holder closes or the process ends.

namespace platform::fftw {

class ProcessPlannerLock {
 public:
  // Blocks until the lock is held, or finds that it cannot be had (no /proc,
  // an executable that cannot be read, a file system without flock).
  ProcessPlannerLock();
  ~ProcessPlannerLock();
  ProcessPlannerLock(const ProcessPlannerLock&) = delete;
  ProcessPlannerLock& operator=(const ProcessPlannerLock&) = delete;

  // False when the lock could not be had: then only FFTW's own planner lock
  // guards the planner, and wisdom must be left alone.
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace platform::fftw

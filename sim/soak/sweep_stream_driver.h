#pragma once

// The shape every analyzer family's soak driver takes: its unit opened,
// closed and aborted through one export each, configured at random to sweep
// or to stream I/Q around the simulated tone, and fetched from in that mode
// with the tone check. The family derives from it with itself as `Unit`,
// names its exports, and arms and clears its own faults; it provides
//   int OpenUnit(), CloseUnit(), AbortUnit()
//   void ConfigureLevels(Calls&, Random&, int& status)  level and gain, both modes
//   void ConfigureSweep(Calls&, Random&, int& status)   then the mode started,
//   void ConfigureIQ(Calls&, Random&, int& status)      filling measurement_
//   int GetSweep()             into measurement_.trace
//   int GetIQ(bool& loss)      into measurement_.iq, `loss` from the call
//   double SweepToneHz() const where the sweep shows the tone
//   double IQTone() const      the tone in the I/Q samples, cycles a sample

#include <algorithm>
#include <span>
#include <string>

#include "sim/soak/client_buffers.h"
#include "sim/soak/driver.h"

namespace soak {

// The names the report gives the calls.
struct UnitExports {
  const char* open;
  const char* close;
  const char* abort;
  const char* getSweep;
  const char* getIQ;
};

// What the last configuration set up, for the fetches and the report.
struct Measurement {
  bool streaming = false;
  std::string settings;
  TraceBuffers trace;
  double rbw = 0.0;     // the sweep's resolution bandwidth, Hz
  bool linear = false;  // the sweep's scale: millivolts
  IQBuffer iq;
};

template <typename Unit>
class SweepStreamDriver : public Driver {
 public:
  SweepStreamDriver(const char* family, std::span<const FaultSwitch> faults, const UnitExports& exports)
      : family_(family), faults_(faults), exports_(exports) {}

  const char* Family() const override { return family_; }
  std::span<const FaultSwitch> FaultTable() const override { return faults_; }

  int Open(Calls& calls) override {
    return calls.Run(exports_.open, Bound::kOpenClose, [&] { return self().OpenUnit(); });
  }
  int Close(Calls& calls) override {
    return calls.Run(exports_.close, Bound::kOpenClose, [&] { return self().CloseUnit(); });
  }
  int Abort(Calls& calls) override {
    return calls.Run(exports_.abort, Bound::kQuick, [&] { return self().AbortUnit(); });
  }

  int Configure(Calls& calls, Random& random) override {
    measurement_.streaming = random.Chance(0.4);
    measurement_.settings.clear();
    int status = 0;
    self().ConfigureLevels(calls, random, status);
    if (measurement_.streaming) {
      self().ConfigureIQ(calls, random, status);
    } else {
      self().ConfigureSweep(calls, random, status);
    }
    return status;
  }

  Fetched Fetch(Calls& calls) override { return measurement_.streaming ? FetchIQ(calls) : FetchSweep(calls); }
  std::string Settings() const override { return measurement_.settings; }
  // A stream's ring holds about half a second, and a fetch takes a twentieth.
  int DrainFetches() const override { return measurement_.streaming ? 16 : 4; }

 protected:
  Measurement measurement_;

 private:
  Unit& self() { return static_cast<Unit&>(*this); }

  Fetched FetchSweep(Calls& calls) {
    Fetched fetched;
    fetched.status = calls.Run(exports_.getSweep, Bound::kTransfer, [&] { return self().GetSweep(); });
    if (fetched.status >= 0) {
      const TraceBuffers& trace = measurement_.trace;
      fetched.toneSeen = trace.ShowsTone(self().SweepToneHz(), std::max(3.0 * trace.Bin(), 2.0 * measurement_.rbw),
                                         measurement_.linear);
    }
    return fetched;
  }

  Fetched FetchIQ(Calls& calls) {
    bool loss = false;
    Fetched fetched;
    fetched.status = calls.Run(exports_.getIQ, Bound::kTransfer, [&] { return self().GetIQ(loss); });
    fetched.lossFlag = loss;
    if (fetched.status >= 0) fetched.toneSeen = measurement_.iq.ShowsTone(self().IQTone());
    return fetched;
  }

  const char* family_;
  std::span<const FaultSwitch> faults_;
  UnitExports exports_;
};

}  // namespace soak

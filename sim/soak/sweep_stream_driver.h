#pragma once

// The shape every analyzer family's soak driver takes: its unit opened,
// closed and aborted through one export each, configured at random to sweep
// or to stream I/Q around the simulated tone, and fetched from in that mode
// with the tone check. The family derives from it with itself as `Unit`,
// names its exports, and arms and clears its own faults; it provides
//   int OpenUnit(), CloseUnit(), AbortUnit()
//   void ConfigureLevels(Calls&, Random&, int& status)  level and gain, both modes
//   void SetSweep(Calls&, Random&, int& status)         the mode's settings, drawn,
//   void SetIQ(Calls&, Random&, int& status)            into measurement_
//   int StartSweep(), StartIQ()                         the mode started
//   int GetSweepInfo(int& points, double& startHz, double& binHz)
//   int GetIQInfo(int& samples)                         the samples a fetch takes
//   int GetSweep()             into measurement_.trace
//   int GetIQ(bool& loss)      into measurement_.iq, `loss` from the call
//   double SweepToneHz() const where the sweep shows the tone
// and, where the I/Q tone is not measurement_'s offset at its rate,
//   double IQTone() const      the tone in the I/Q samples, cycles a sample

#include <algorithm>
#include <span>
#include <string>

#include "sim/soak/client_buffers.h"
#include "sim/soak/driver.h"
#include "sim/soak/soak_run.h"

namespace soak {

// The names the report gives the calls.
struct UnitExports {
  const char* open;
  const char* close;
  const char* abort;
  const char* startSweep;
  const char* sweepInfo;
  const char* getSweep;
  const char* startIQ;
  const char* iqInfo;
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
  bool sixteenBit = false;  // the I/Q samples' type
  double iqRate = 0.0;      // I/Q samples a second
  double toneOffset = 0.0;  // of the tone from the I/Q centre, Hz
};

template <typename Unit>
class SweepStreamDriver : public Driver {
 public:
  SweepStreamDriver(const char* family, std::span<const FaultSwitch> faults, const UnitExports& exports)
      : family_(family), faults_(faults), exports_(exports) {}

  // The soak program of the family: runs the soak (soak_run.h) on a Unit.
  static int Main(int argc, char** argv) {
    Unit driver;
    return RunSoak(argc, argv, driver);
  }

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
    const bool streaming = random.Chance(0.4);
    measurement_.streaming = streaming;
    measurement_.settings.clear();
    int status = 0;
    self().ConfigureLevels(calls, random, status);
    if (streaming) {
      self().SetIQ(calls, random, status);
    } else {
      self().SetSweep(calls, random, status);
    }
    if (status < 0) return status;
    status = calls.Run(streaming ? exports_.startIQ : exports_.startSweep, Bound::kTransfer,
                       [&] { return streaming ? self().StartIQ() : self().StartSweep(); });
    if (status < 0) return status;
    if (streaming) {
      PrepareIQ(calls, status);
    } else {
      PrepareSweep(calls, status);
    }
    return status;
  }

  Fetched Fetch(Calls& calls) override { return measurement_.streaming ? FetchIQ(calls) : FetchSweep(calls); }
  std::string Settings() const override { return measurement_.settings; }
  // A stream's ring holds about half a second, and a fetch takes a twentieth.
  int DrainFetches() const override { return measurement_.streaming ? 16 : 4; }

 protected:
  // A twentieth of a second of samples at `rate`, within what a client's
  // buffer holds.
  static int TwentiethOfASecond(double rate) { return std::clamp(static_cast<int>(rate / 20.0), 4096, 262144); }
  double IQTone() const { return measurement_.toneOffset / measurement_.iqRate; }

  Measurement measurement_;

 private:
  Unit& self() { return static_cast<Unit&>(*this); }

  void PrepareSweep(Calls& calls, int& status) {
    double start = 0.0, bin = 0.0;
    int points = 0;
    calls.Set(status, exports_.sweepInfo, [&] { return self().GetSweepInfo(points, start, bin); });
    measurement_.trace.Prepare(points, start, bin);
  }

  void PrepareIQ(Calls& calls, int& status) {
    int samples = 0;
    calls.Set(status, exports_.iqInfo, [&] { return self().GetIQInfo(samples); });
    measurement_.iq.Prepare(samples, measurement_.sixteenBit);
  }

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

 protected:
  UnitExports exports_;
};

}  // namespace soak

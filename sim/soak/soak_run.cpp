#include "sim/soak/soak_run.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/soak/options.h"
#include "sim/soak/report.h"
#include "sim/soak/memory_trend.h"
#include "sim/soak/watchdog.h"

namespace soak {
namespace {

using Clock = std::chrono::steady_clock;

// A run ends early after this many failures: the rest would repeat them.
constexpr int kMostFailures = 10;
// Fetches a fault has to be met in before it counts as met by no transfer.
constexpr int kFetchesToMeet = 12;
// Memory after warm-up, sampled after every cycle and every reopen: the last
// quarter's floor may exceed the first's by this much (allocators keep freed
// memory in reserve).
constexpr double kMemorySlackMiB = 24.0;
constexpr double kMemorySlackFraction = 0.05;
constexpr double kWarmUpShare = 0.2;

std::string StatusText(const char* what, int status) { return std::string(what) + " gave " + std::to_string(status); }

class Soak {
 public:
  Soak(Driver& driver, const Options& options)
      : driver_(driver),
        options_(options),
        random_(options.seed),
        report_(driver.Family(), options.seed, options.verbose),
        watchdog_(driver.Family(), options.seed),
        calls_(watchdog_, report_),
        memory_(kMemorySlackMiB, kMemorySlackFraction) {
    for (const FaultSwitch& row : driver.FaultTable()) {
      if (row.injected) kinds_.push_back(row.kind);
    }
  }

  int Run();

 private:
  void PrintPlan() const;
  bool OpenUnit(const std::string& context);
  void Reopen(const std::string& context);
  void CleanCycle();
  void AbortCycle();
  void FaultCycle();
  // Configures and fetches on a unit that should be sound: what went wrong,
  // or nothing.
  std::string Measure(const std::string& context);
  // The same, reporting what went wrong as a failure; false then.
  bool MeasureSound(const std::string& context);
  // The unit after a cleared fault measures again: after an abort and a new
  // configuration, or after a new open where the unit left the bus or the
  // library documents that a failure needs one.
  void Recover(const Armed& armed, bool met);
  // A failure in the mode last configured.
  void Fail(const std::string& what) {
    report_.Failure(what + "; settings: " + driver_.Settings());
    mustReopen_ = true;
  }

  Driver& driver_;
  const Options options_;
  Random random_;
  Report report_;
  Watchdog watchdog_;
  Calls calls_;
  MemoryTrend memory_;
  Clock::time_point warm_;  // memory is sampled from then on
  std::vector<FaultKind> kinds_;
  bool open_ = false;
  bool mustReopen_ = false;
};

int Soak::Run() {
  PrintPlan();
  const Clock::time_point start = Clock::now();
  const auto length = std::chrono::duration<double>(options_.seconds);
  const Clock::time_point deadline = start + std::chrono::duration_cast<Clock::duration>(length);
  warm_ = start + std::chrono::duration_cast<Clock::duration>(length * kWarmUpShare);
  if (OpenUnit("first open")) {
    while (Clock::now() < deadline && report_.Failures() < kMostFailures) {
      report_.Cycle();
      const double choice = random_.Uniform(0.0, 1.0);
      if (choice < 0.08) {
        Reopen("close and reopen");
      } else if (choice < 0.16) {
        AbortCycle();
      } else if (choice < 0.3 || kinds_.empty()) {
        CleanCycle();
      } else {
        FaultCycle();
      }
      if (mustReopen_) Reopen("reopen after a failure");
      if (!open_) break;
      if (Clock::now() >= warm_) memory_.Sample();
    }
    if (open_) driver_.Close(calls_);
  }
  return report_.Finish(std::chrono::duration<double>(Clock::now() - start).count(), memory_.Verdict());
}

void Soak::PrintPlan() const {
  std::string injected;
  std::string left;
  for (const FaultSwitch& row : driver_.FaultTable()) {
    std::string& list = row.injected ? injected : left;
    list += list.empty() ? "" : ", ";
    list += Name(row.kind);
  }
  std::printf("soak %s: seed %llu, %.0f s; injects %s; leaves out %s\n", driver_.Family(),
              static_cast<unsigned long long>(options_.seed), options_.seconds,
              injected.empty() ? "nothing" : injected.c_str(), left.empty() ? "nothing" : left.c_str());
  std::fflush(stdout);
}

bool Soak::OpenUnit(const std::string& context) {
  const int status = driver_.Open(calls_);
  open_ = status >= 0;
  if (!open_) report_.Failure(StatusText((context + ": the open").c_str(), status));
  return open_;
}

void Soak::Reopen(const std::string& context) {
  mustReopen_ = false;
  report_.Trace(context);
  const int closed = driver_.Close(calls_);
  if (closed < 0) report_.Failure(StatusText((context + ": the close").c_str(), closed));
  report_.Reopened();
  // A unit just opened holds no engine. The engines a unit's modes build
  // stay until it closes, so samples after cycles swing with the modes drawn
  // (41 to 90 MiB in a yq run), and on a loaded machine a quarter of the run
  // could hold only cycles in modes with large buffers and read as growth;
  // these samples put the floor of each quarter where it belongs.
  if (OpenUnit(context) && Clock::now() >= warm_) memory_.Sample();
}

std::string Soak::Measure(const std::string& context) {
  const int configured = driver_.Configure(calls_, random_);
  report_.Trace(context + ": " + driver_.Settings());
  if (configured < 0) return StatusText("the configuration", configured);
  const Fetched fetched = driver_.Fetch(calls_);
  if (fetched.status < 0) return StatusText("the fetch", fetched.status);
  if (fetched.toneSeen == false) return "the fetch does not show the tone";
  return {};
}

bool Soak::MeasureSound(const std::string& context) {
  const std::string problem = Measure(context);
  if (!problem.empty()) Fail(context + ": " + problem);
  return problem.empty();
}

void Soak::CleanCycle() {
  watchdog_.SetLastFault("none (clean measurement)");
  MeasureSound("a sound unit");
}

void Soak::AbortCycle() {
  watchdog_.SetLastFault("none (measurement aborted)");
  if (!MeasureSound("a sound unit")) return;
  const int aborted = driver_.Abort(calls_);
  if (aborted < 0) Fail(StatusText("an abort on a sound unit", aborted));
}

void Soak::FaultCycle() {
  watchdog_.SetLastFault("none (measurement before a fault)");
  if (!MeasureSound("a sound unit before a fault")) return;
  const FaultKind kind = random_.Pick(std::span<const FaultKind>(kinds_));
  const Armed armed = driver_.Arm(kind, random_);
  report_.Injected(kind);
  watchdog_.SetLastFault(armed.what);
  report_.Trace("armed " + armed.what);

  bool met = false;
  bool surfaced = false;
  bool soundAfter = true;  // every fetch after the fault showed the tone
  // A fault armed before a configuration may meet its transfers, or those
  // of the measurement it replaces as that one stops: data no client asks
  // for any more.
  bool metReplacing = false;
  if (random_.Chance(0.3)) {
    const int configured = driver_.Configure(calls_, random_);
    report_.Trace("configured with the fault armed: " + driver_.Settings());
    met = driver_.Met(armed);
    metReplacing = met && configured >= 0;
    if (configured < 0) {
      if (!met) Fail(StatusText(("the configuration with " + armed.what + " armed but not met").c_str(), configured));
      surfaced = true;
    }
  }
  int fetchesAfter = 0;
  for (int fetch = 0; !surfaced && fetch < kFetchesToMeet + driver_.DrainFetches(); ++fetch) {
    if (met && fetchesAfter >= driver_.DrainFetches()) break;
    const Fetched fetched = driver_.Fetch(calls_);
    met = met || driver_.Met(armed);
    if (fetched.status < 0 && !met) {
      Fail(StatusText(("a fetch with " + armed.what + " armed but not met").c_str(), fetched.status));
      surfaced = true;
    } else if (fetched.status < 0 || fetched.lossFlag) {
      surfaced = met;
    } else if (met) {
      ++fetchesAfter;
      if (fetched.toneSeen == false) soundAfter = false;
    }
  }

  if (!met) {
    report_.NotMet(kind);
  } else if (surfaced) {
    report_.Surfaced(kind);
  } else if ((driver_.Absorbs(armed) || metReplacing) && soundAfter) {
    report_.Absorbed(kind);
  } else {
    Fail(armed.what + " was met, and the " + std::to_string(fetchesAfter) +
         " fetches after it returned status 0 without a loss flag");
  }
  report_.Trace(std::string(met ? "met" : "not met") + (surfaced ? ", surfaced" : ", not surfaced") + "; cleared");
  driver_.Clear(armed);
  watchdog_.SetLastFault(armed.what + ", cleared");
  Recover(armed, met);
}

void Soak::Recover(const Armed& armed, bool met) {
  if (mustReopen_) return;
  const std::string after = "after " + armed.what + " was cleared";
  // A unit that left the bus is reached through a new open only; so is one
  // whose library keeps a transport failure until then.
  const bool reopen = LeavesTheBus(armed.kind) || (met && driver_.FailureNeedsReopen());
  const auto restart = [&] {
    if (reopen) {
      Reopen(after);
    } else {
      driver_.Abort(calls_);
    }
    return open_;
  };
  if (!restart()) return;
  // The restart must leave nothing of the fault behind (what a cut transfer
  // left in the unit's queue included): the first measurement is sound.
  const std::string problem = Measure(after);
  if (!problem.empty()) Fail(after + ": " + problem);
}

}  // namespace

int RunSoak(int argc, char** argv, Driver& driver) {
  const Options options = ParseOptions(argc, argv);
  return Soak(driver, options).Run();
}

}  // namespace soak

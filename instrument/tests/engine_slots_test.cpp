// The engine slots' teardown over engines that only note what happens to
// them: the order the slots are emptied in, and the queued sweeps a family
// that asks for it has finished first (the sweep-list ones only in its mode).

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "instrument/units/engine_slots.h"

namespace instrument_test {

namespace {

enum class Mode { kSweeping, kIQSweepList };

using Log = std::vector<std::string>;

struct NotedEngine {
  NotedEngine(Log& log, std::string name) : log(log), name(std::move(name)) {}
  ~NotedEngine() { log.push_back(name + " gone"); }
  Log& log;
  std::string name;
};

struct FakeSweep : NotedEngine {
  using NotedEngine::NotedEngine;
  bool HasActiveSweeps() const { return active; }
  int FinishSweep(int position, float*, float*, int64_t*) {
    log.push_back("sweep finished " + std::to_string(position));
    return 0;
  }
  bool active = false;
};

struct FakeSweepList : NotedEngine {
  using NotedEngine::NotedEngine;
  int FinishSweep(int position) {
    log.push_back("list finished " + std::to_string(position));
    return 0;
  }
};

template <instrument::QueuedSweeps kQueued>
class FakeDevice
    : public instrument::EngineSlots<FakeDevice<kQueued>,
                                     instrument::SlotStatuses<int, -8, -9, instrument::NullDestinations::kForwarded>,
                                     Mode::kIQSweepList, kQueued, FakeSweep, NotedEngine, NotedEngine, NotedEngine,
                                     FakeSweepList> {
 public:
  FakeDevice(Mode mode, bool sweepsActive) : mode_(mode) {
    this->sweepEngine_ = std::make_unique<FakeSweep>(log, "sweep");
    this->sweepEngine_->active = sweepsActive;
    this->realTimeEngine_ = std::make_unique<NotedEngine>(log, "real time");
    this->iqEngine_ = std::make_unique<NotedEngine>(log, "iq");
    this->audioEngine_ = std::make_unique<NotedEngine>(log, "audio");
    this->sweepListEngine_ = std::make_unique<FakeSweepList>(log, "list");
  }
  Mode GetCurrentMode() const { return mode_; }
  void Teardown() { this->EmptySlots(); }

  Log log;

 private:
  Mode mode_;
};

int Count(const Log& log, const std::string& prefix) {
  int n = 0;
  for (const std::string& line : log) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

template <instrument::QueuedSweeps kQueued>
Log TeardownLog(Mode mode, bool sweepsActive) {
  FakeDevice<kQueued> device(mode, sweepsActive);
  device.Teardown();
  return device.log;
}

TEST(EngineSlots, TeardownFinishesQueuedSweepsOnlyForAFamilyThatAsksAndEmptiesAudioBeforeIQ) {
  using instrument::QueuedSweeps;
  struct Case {
    const char* name;
    Log log;
    int sweepFinishes;
    int listFinishes;
  };
  const Case cases[] = {
      {"list mode, sweeps queued", TeardownLog<QueuedSweeps::kFinishedFirst>(Mode::kIQSweepList, true),
       instrument::kSweepQueuePositions, instrument::kSweepQueuePositions},
      {"sweep mode", TeardownLog<QueuedSweeps::kFinishedFirst>(Mode::kSweeping, true),
       instrument::kSweepQueuePositions, 0},
      {"no sweep queued", TeardownLog<QueuedSweeps::kFinishedFirst>(Mode::kIQSweepList, false), 0,
       instrument::kSweepQueuePositions},
      {"left to the engines", TeardownLog<QueuedSweeps::kLeftToEngines>(Mode::kIQSweepList, true), 0, 0},
  };
  const Log engines = {"sweep gone", "real time gone", "audio gone", "iq gone", "list gone"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Count(c.log, "sweep finished"), c.sweepFinishes);
    EXPECT_EQ(Count(c.log, "list finished"), c.listFinishes);
    // Every sweep is finished before any engine goes.
    ASSERT_EQ(c.log.size(), static_cast<size_t>(c.sweepFinishes + c.listFinishes) + engines.size());
    EXPECT_EQ(Log(c.log.end() - static_cast<std::ptrdiff_t>(engines.size()), c.log.end()), engines);
  }
}

}  // namespace

}  // namespace instrument_test

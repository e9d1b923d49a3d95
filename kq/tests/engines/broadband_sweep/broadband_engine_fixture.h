#pragma once

// A broadband engine's test surroundings in either build: a simulated unit
// whose detector sees the tones at its input, the span and levels set, the
// engine built as the device builds it (no FFT, no video processor), and a
// partial getter that checks what every call reports.

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "kq/tests/engines/engine_fixture.h"

namespace kq_test {

template <class Policy, class Engine, typename Value>
class BasicBroadbandEngineFixture : public BasicEngineFixture<Policy> {
  using Base = BasicEngineFixture<Policy>;

 public:
  using Link = typename Base::Link;

 protected:
  // The engine goes before the link it runs on.
  void TearDown() override {
    engine_.reset();
    Base::TearDown();
  }

  // A KQ30 or KQ10 with these tones at its detector, swept from startHz to
  // stopHz at attenuation 0 and gain 1.
  void OpenSpan(bool kq30, std::vector<sim::kq::Tone> tones, double startHz, double stopHz) {
    this->detectorReadings_ = true;
    link_ = kq30 ? &this->OpenKQ30(std::move(tones)) : &this->OpenKQ10(std::move(tones));
    ASSERT_EQ(this->settings_.SetCenterSpan(0.5 * (startHz + stopHz), stopHz - startHz), kqNoError);
    ASSERT_EQ(this->settings_.SetGainAtten(0, 1, false), kqNoError);
  }

  // As the device builds it: no FFT, no video processor.
  void Build() {
    engine_ = std::make_unique<Engine>(
        typename Engine::Host{&this->settings_, nullptr, link_, &this->corrections_, nullptr, &this->info_});
    min_.assign(this->info_.sweepLength, Value{0});
    max_.assign(this->info_.sweepLength, Value{0});
  }

  kqStatus Partial() {
    int start = -1;
    int stop = -1;
    const kqStatus status = engine_->GetPartialSweep(min_.data(), max_.data(), &start, &stop);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(stop, this->info_.sweepLength) << "every call reports the whole trace";
    EXPECT_EQ(min_, max_) << "minimum and maximum are the same trace";
    return status;
  }

  Link* link_ = nullptr;
  std::unique_ptr<Engine> engine_;
  std::vector<Value> min_;
  std::vector<Value> max_;
};

}  // namespace kq_test

// Writes the seed corpora of the kq fuzz targets:
//   kq_fuzz_seeds <corpus folder>
// Each calibration seed picks a device type and damages the cache files of
// a calibrated unit (calibration_fuzz.cpp) where a file or a flash dump may
// be damaged: erased values at the start and end of the images. Each
// command-link seed is what a simulated analyzer sent during the session of
// command_link_session.h, behind its serial text (command_link_fuzz.cpp):
// healthy units of each family, one of a family the library does not know
// and one that stops answering. Run it again when a layout, the session or
// the simulator changes, and commit the result; the seeds are small on
// purpose.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kq/core/calibration/cal_layout.h"
#include "kq/fuzz/command_link_session.h"
#include "platform/ftd2xx/ftd2xx_test_hooks.h"
#include "platform/fuzz/seed_writer.h"
#include "sim/ftdi/bus.h"
#include "sim/kq/fixtures.h"
#include "sim/kq/simulated_kq.h"
#include "instrument/base/clock_test_hooks.h"

namespace {

namespace fs = std::filesystem;
using platform_fuzz::SeedBytes;

constexpr uint8_t kKQ10A = 0;
constexpr uint8_t kKQ10B = 1;
constexpr uint8_t kKQ30 = 3;
constexpr uint32_t kBlockAt = kq::kQvxFileBytes;  // the block file follows the qvx image

// Appends one patch of `length` erased bytes.
SeedBytes& Erase(SeedBytes& seed, uint32_t offset, uint8_t length) {
  for (int b = 0; b < 4; ++b) seed.push_back(static_cast<uint8_t>(offset >> (8 * b)));
  seed.push_back(length);
  seed.insert(seed.end(), length, 0xFF);
  return seed;
}

void CalibrationSeeds(const fs::path& corpus) {
  const fs::path folder = corpus / "kq_calibration";
  for (uint8_t type = 0; type < 4; ++type) {
    platform_fuzz::WriteSeed(folder, "intact_type_" + std::to_string(type + 1), SeedBytes{type});
  }
  SeedBytes kq10a{kKQ10A};
  platform_fuzz::WriteSeed(folder, "kq10a_erased_qvx_head", Erase(kq10a, 0, 64));
  SeedBytes kq10b{kKQ10B};
  Erase(kq10b, kBlockAt, 16);
  platform_fuzz::WriteSeed(folder, "kq10b_erased_block_values",
                           Erase(kq10b, kBlockAt + 3581 * 8 * 5 + 80, 16));
  SeedBytes kq30{kKQ30};
  Erase(kq30, kBlockAt + 47634 * 6, 32);
  platform_fuzz::WriteSeed(folder, "kq30_erased_block_and_trailer",
                           Erase(kq30, kBlockAt + static_cast<uint32_t>(kq::kKQ30BlockFileBytes) - 8, 8));
}

// The simulated analyzer's command side, keeping every byte it sends.
class RecordingCommandSide : public sim::ftdi::ChannelModel {
 public:
  explicit RecordingCommandSide(std::shared_ptr<sim::kq::SimulatedKq> unit) : unit_(std::move(unit)) {}

  void Receive(const uint8_t* data, std::size_t size, std::vector<uint8_t>& toHost) override {
    const std::size_t before = toHost.size();
    unit_->Receive(data, size, toHost);
    sent_.insert(sent_.end(), toHost.begin() + static_cast<std::ptrdiff_t>(before), toHost.end());
  }
  const SeedBytes& Sent() const { return sent_; }

 private:
  std::shared_ptr<sim::kq::SimulatedKq> unit_;
  SeedBytes sent_;
};

// One session against the unit; the seed is the serial text's length, the
// text and what the unit sent. `answers`: the replies it gives (-1: all).
SeedBytes RecordSession(sim::kq::KqSetup setup, int answers) {
  const std::string serial = setup.serial;
  auto unit = std::make_shared<sim::kq::SimulatedKq>(std::move(setup));
  unit->AnswerReplies(answers);
  auto commands = std::make_shared<RecordingCommandSide>(unit);
  sim::ftdi::BridgeSetup bridge;
  bridge.productId = 0x6010;
  bridge.manufacturer = "Vantrel";
  bridge.product = "Vantrel";
  bridge.serial = serial;
  // The data channel sends nothing the session reads.
  bridge.channels = {nullptr, commands};
  const int id = sim::ftdi::AttachBridge(std::move(bridge));
  unit->SetBridge(id);
  static_cast<void>(kq_fuzz::RunCommandLinkSession());
  sim::ftdi::DetachBridge(id);
  SeedBytes seed(1 + serial.size() + commands->Sent().size());
  seed[0] = static_cast<uint8_t>(serial.size());
  std::copy(serial.begin(), serial.end(), seed.begin() + 1);
  std::copy(commands->Sent().begin(), commands->Sent().end(), seed.begin() + 1 + static_cast<std::ptrdiff_t>(serial.size()));
  return seed;
}

void CommandLinkSeeds(const fs::path& corpus) {
  const fs::path folder = corpus / "kq_command_link";
  instrument::UseFakeClockForTesting(1700000000ull * 1000000000ull, 0);
  UseFakeFtd2xxClockForTesting(true);
  platform_fuzz::WriteSeed(folder, "kq10_type2", RecordSession(sim::kq::KQ10Setup(), -1));
  platform_fuzz::WriteSeed(folder, "kq30_type4", RecordSession(sim::kq::KQ30Setup(), -1));
  sim::kq::KqSetup plainKq30 = sim::kq::KQ30Setup();
  plainKq30.variant = '0';
  plainKq30.externalReference = true;
  plainKq30.temperatureWord = 0x1F00;  // -16 degrees C
  plainKq30.serial = "87654321B0";
  // Up to the reference: the EEPROM read then meets silence.
  platform_fuzz::WriteSeed(folder, "kq30_type3_stops_answering", RecordSession(plainKq30, 7));
  sim::kq::KqSetup type1 = sim::kq::KQ10Setup();
  type1.family = '1';
  platform_fuzz::WriteSeed(folder, "kq10_type1_stops_answering", RecordSession(type1, 3));
  sim::kq::KqSetup unknown = sim::kq::KQ10Setup();
  unknown.family = '7';
  platform_fuzz::WriteSeed(folder, "unknown_family", RecordSession(unknown, -1));
}

void WriteSeeds(const fs::path& corpus) {
  CalibrationSeeds(corpus);
  CommandLinkSeeds(corpus);
}

}  // namespace

int main(int argc, char** argv) { return platform_fuzz::SeedGeneratorMain(argc, argv, WriteSeeds); }

// Writes the seed corpora of the yq fuzz targets from the simulated unit:
//   yq_fuzz_seeds <corpus folder>
// Aux blocks come from the simulated aux block writer and GPS receiver, UBX
// seeds are the receiver's output after the host polled and set its
// navigation settings. Run it again when a format or the simulator changes,
// and commit the result; the seeds are small on purpose.

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/yq/aux_block.h"
#include "sim/yq/gps_receiver.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kClassCfg = 0x06;
constexpr std::uint8_t kIdNav5 = 0x24;

void Write(const fs::path& folder, const std::string& name, const Bytes& bytes) {
  fs::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The receiver's output of one second, as the ring holds it.
Bytes RingText(const sim::yq::AuxFields& fields) {
  Bytes text;
  for (std::uint32_t w = fields.ringReadIndex; w != fields.ringWriteIndex; w = (w + 1) % sim::yq::kNmeaRingWords) {
    for (int byte = 0; byte < 4; ++byte) text.push_back(static_cast<std::uint8_t>(fields.nmeaRing[w] >> (8 * byte)));
  }
  return text;
}

// Two seconds of a GPS unit: the aux blocks at both PPS edges (the first
// starts the readers, the second carries whole sentences), and the UBX
// replies to a poll and a setting of the navigation settings.
void GpsSeeds(const fs::path& corpus, const char* name, const sim::yq::GpsScene& scene) {
  sim::yq::GpsReceiver receiver;
  receiver.SetScene(scene);
  Bytes blocks;
  Bytes ubx;
  for (const std::uint64_t ticks : {sim::yq::kTicksPerSecond + 1000, 2 * sim::yq::kTicksPerSecond + 1000}) {
    const Bytes poll = sim::yq::UbxFrame(kClassCfg, kIdNav5, {});
    receiver.Receive(poll);
    std::array<std::uint8_t, sim::yq::kNav5PayloadBytes> nav5{};
    nav5[2] = 7;  // airborne
    receiver.Receive(sim::yq::UbxFrame(kClassCfg, kIdNav5, nav5));
    receiver.Advance(ticks);
    sim::yq::AuxFields fields;
    fields.tickCounter = ticks;
    fields.blockTicks = ticks - 500;
    fields.triggerTicks = ticks - 700;
    fields.temperature = sim::yq::TemperatureWord(35.0);
    receiver.Fill(fields);
    std::array<std::uint8_t, sim::yq::kAuxBlockBytes> block{};
    sim::yq::WriteAuxBlock(fields, block);
    blocks.insert(blocks.end(), block.begin(), block.end());
    ubx = RingText(fields);
  }
  Write(corpus / "yq_aux_blocks", name, blocks);
  Write(corpus / "yq_ubx", name, ubx);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const fs::path corpus = argv[1];
  sim::yq::GpsScene fix;
  fix.present = true;
  GpsSeeds(corpus, "gps_fix", fix);
  sim::yq::GpsScene noFix = fix;
  noFix.fix = false;
  noFix.disciplined = false;
  GpsSeeds(corpus, "gps_without_fix", noFix);
  return 0;
}

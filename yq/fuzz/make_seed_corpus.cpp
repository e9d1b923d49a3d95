// Writes the seed corpora of the yq fuzz targets from the simulated unit:
//   yq_fuzz_seeds <corpus folder>
// Aux blocks come from the simulated aux block writer and GPS receiver, UBX
// seeds are the receiver's output after the host polled and set its
// navigation settings. Calibration seeds damage the simulated unit's image
// (calibration_fuzz.cpp) where flash or a cache file may be damaged; GPS
// records are written as the libraries write them, and damaged. Run it
// again when a format or the simulator changes, and commit the result; the
// seeds are small on purpose.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fuzz/seed_writer.h"
#include "sim/yq/aux_block.h"
#include "sim/yq/gps_receiver.h"

namespace {

namespace fs = std::filesystem;
using Bytes = platform_fuzz::SeedBytes;

constexpr std::uint8_t kClassCfg = 0x06;
constexpr std::uint8_t kIdNav5 = 0x24;

void Write(const fs::path& folder, const std::string& name, const Bytes& bytes) {
  platform_fuzz::WriteSeed(folder, name, bytes);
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

// Appends one patch of calibration_fuzz.cpp: offset, length, bytes.
Bytes& Patch(Bytes& seed, std::uint32_t offset, const void* bytes, std::uint8_t length) {
  for (int b = 0; b < 4; ++b) seed.push_back(static_cast<std::uint8_t>(offset >> (8 * b)));
  seed.push_back(length);
  const auto* patch = static_cast<const std::uint8_t*>(bytes);
  seed.insert(seed.end(), patch, patch + length);
  return seed;
}

Bytes FloatPatch(std::uint32_t offset, float value) {
  Bytes seed;
  return Patch(seed, offset, &value, sizeof value);
}

// Byte offsets in the image.
constexpr std::uint32_t kDate = 16;
constexpr std::uint32_t kChecksum = 28;
constexpr std::uint32_t kTuningValues = 32;
constexpr std::uint32_t kSlotTemperatures = 688;
constexpr std::uint32_t kIFPowerRatio = 97248;
constexpr std::uint32_t kIFAmplitude = 453968;
constexpr std::uint32_t kChannelPhase = 744328;

// IF point k of step `step` (1..490) in slot `slot`, in a table at `table`.
constexpr std::uint32_t IFPoint(std::uint32_t table, int slot, int step, int k) {
  return table + 4 * static_cast<std::uint32_t>((slot * 490 + step - 1) * 13 + k);
}

void CalibrationSeeds(const fs::path& corpus) {
  const fs::path folder = corpus / "yq_calibration";
  Write(folder, "intact", Bytes{});
  const std::uint8_t erased[28] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  Bytes seed;
  Write(folder, "no_calibration_date", Patch(seed, kDate, erased, 8));
  const std::uint32_t wrongSum = 0;
  seed.clear();
  Write(folder, "bad_checksum", Patch(seed, kChecksum, &wrongSum, 4));
  seed.clear();
  Write(folder, "slot_temperatures_erased", Patch(seed, kSlotTemperatures, erased, 28));
  // Slots out of order, two of them equal.
  const float unordered[7] = {60.0f, -30.0f, 15.0f, 15.0f, 0.0f, 45.0f, -15.0f};
  seed.clear();
  Write(folder, "slot_temperatures_unordered", Patch(seed, kSlotTemperatures, unordered, sizeof unordered));
  seed = FloatPatch(IFPoint(kIFAmplitude, 3, 100, 4), 3e38f);
  const float zero = 0.0f;
  Write(folder, "if_point_extreme", Patch(seed, IFPoint(kIFPowerRatio, 4, 100, 4), &zero, 4));
  Write(folder, "channel_phase_huge", FloatPatch(kChannelPhase + 4 * (3 * 4000 + 803), -1e30f));
  // A tuning list without its end mark: every entry in use.
  const std::uint8_t noEnd[128] = {};
  seed.clear();
  Write(folder, "tuning_list_without_end", Patch(seed, kTuningValues, noEnd, sizeof noEnd));
}

// The 64-byte record: tag "yqg\0", version, time, DAC, zero fill.
Bytes GpsRecord(std::uint32_t version, std::int64_t time, std::uint16_t dac) {
  Bytes record(64, 0);
  std::memcpy(record.data(), "yqg", 4);
  std::memcpy(record.data() + 4, &version, 4);
  std::memcpy(record.data() + 8, &time, 8);
  std::memcpy(record.data() + 16, &dac, 2);
  return record;
}

void GpsRecordSeeds(const fs::path& corpus) {
  const fs::path folder = corpus / "yq_gps_record";
  Write(folder, "record", GpsRecord(1, 1700000000, 31234));
  Write(folder, "other_version", GpsRecord(2, 1700000000, 31234));
  Bytes cut = GpsRecord(1, 1700000000, 31234);
  cut.pop_back();
  Write(folder, "one_byte_short", cut);
  Write(folder, "empty", Bytes{});
}

void WriteSeeds(const fs::path& corpus) {
  sim::yq::GpsScene fix;
  fix.present = true;
  GpsSeeds(corpus, "gps_fix", fix);
  sim::yq::GpsScene noFix = fix;
  noFix.fix = false;
  noFix.disciplined = false;
  GpsSeeds(corpus, "gps_without_fix", noFix);
  CalibrationSeeds(corpus);
  GpsRecordSeeds(corpus);
}

}  // namespace

int main(int argc, char** argv) { return platform_fuzz::SeedGeneratorMain(argc, argv, WriteSeeds); }

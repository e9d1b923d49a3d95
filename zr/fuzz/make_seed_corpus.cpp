// Writes the seed corpora of the zr fuzz targets from the simulated units:
//   zr_fuzz_seeds <corpus folder>
// Aux blocks and NMEA text come from the simulated unit's GPS receiver and
// aux block writer, calibration patches damage the simulated calibration
// (calibration_fuzz.h), FX3 images are built as the maintenance tests build
// them, address texts are those a client passes, data datagrams are framed
// by the simulated networked unit's sender, tracking-generator calibration
// images are written out by hand. Run it again when a format or the
// simulator changes, and commit the result; the seeds are small on purpose.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/zr/aux_block.h"
#include "sim/zr/gps_receiver.h"
#include "sim/zr/udp_datagram_sender.h"
#include "instrument/tests/support/fx3_image.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

void Write(const fs::path& folder, const std::string& name, const void* bytes, std::size_t size) {
  fs::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary)
      .write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

void Write(const fs::path& folder, const std::string& name, const Bytes& bytes) {
  Write(folder, name, bytes.data(), bytes.size());
}

// Two seconds of a GPS unit: the aux blocks at both PPS edges (the first
// starts the reader, the second carries the complete sentences).
void AuxAndNmeaSeeds(const fs::path& corpus, const char* name, const sim::zr::GpsScene& scene) {
  sim::zr::GpsReceiver receiver;
  receiver.SetScene(scene);
  Bytes blocks;
  std::string text;
  for (const std::uint64_t clock : {sim::zr::kClockHz + 1000, 2 * sim::zr::kClockHz + 1000}) {
    receiver.Advance(clock);
    sim::zr::AuxFields fields;
    fields.statusWord = 9;
    fields.auxCounter = static_cast<std::uint32_t>(clock);
    fields.sampleCounter = static_cast<std::uint32_t>(clock - 500);
    fields.temperatureSensors = {sim::TemperatureSensorWord(35.0), 0, 0, 0};
    receiver.Fill(fields);
    std::array<std::uint8_t, sim::zr::kAuxBlockBytes> block{};
    sim::zr::WriteAuxBlock(fields, block);
    blocks.insert(blocks.end(), block.begin(), block.end());
    const std::string_view complete = fields.nmeaHalves[(fields.nmeaFlags & sim::zr::kNmeaWritingHalf1) ? 0 : 1];
    text.assign(complete.begin(), complete.end());
  }
  Write(corpus / "zr_aux_blocks", name, blocks);
  Write(corpus / "zr_nmea", name, text.data(), text.size());
}

// One patch of calibration_fuzz.h: offset, length, bytes.
Bytes Patch(std::uint32_t offset, const void* bytes, std::uint8_t length) {
  Bytes patch(5 + length);
  std::memcpy(patch.data(), &offset, 4);
  patch[4] = length;
  std::memcpy(patch.data() + 5, bytes, length);
  return patch;
}

Bytes FloatPatch(std::uint32_t offset, float value) { return Patch(offset, &value, sizeof value); }

void CalibrationSeeds(const fs::path& corpus) {
  struct Seed {
    const char* name;
    std::uint32_t zr80Offset, zr90Offset;
    float value;
  };
  // An RF correction, an IF magnitude, a temperature and a preselector point
  // of each layout, given values no unit has.
  const Seed seeds[] = {
      {"rf_3e38", 0x4057C + 4 * 1000, 0x40804 + 4 * 1000, 3e38f},
      {"if_magnitude_0", 0x67D20 + 4 * 300, 0x9578C + 4 * 300, 0.0f},
      {"temperature_huge", 0x40008 + 4 * 5, 0x402A0 + 4 * 5, 1e30f},
      {"preselector_below", 0x24899C + 4 * 7, 0x493490 + 4 * 7, -500.0f},
  };
  for (const Seed& s : seeds) {
    Write(corpus / "zr_calibration_zr80", s.name, FloatPatch(s.zr80Offset, s.value));
    Write(corpus / "zr_calibration_zr90", s.name, FloatPatch(s.zr90Offset, s.value));
  }
  Write(corpus / "zr_calibration_zr80", "intact", Bytes{});
  Write(corpus / "zr_calibration_zr90", "intact", Bytes{});
  const std::uint32_t noDate = 0xFFFFFFFF;
  Write(corpus / "zr_calibration_zr80", "no_date", Patch(0x40000, &noDate, 4));
  Write(corpus / "zr_calibration_zr90", "no_date", Patch(0x40000, &noDate, 4));
}

void FlashImageSeeds(const fs::path& corpus) {
  const std::vector<std::vector<std::uint32_t>> sections = {{1, 2, 3}, {0x11111111}};
  Bytes image = instrument_test::Fx3Image(sections, 6 + 0x11111111, 256);
  instrument_test::PutSerialMarker(image, 128);
  const char stamp[] = "FW Ver\x01\x07";
  std::memcpy(image.data() + 200, stamp, sizeof stamp - 1);
  Write(corpus / "zr_flash_images", "stamped_with_serial_marker", image);
  Write(corpus / "zr_flash_images", "bad_checksum", instrument_test::Fx3Image(sections, 5, 64));
}

// Two 8 KiB payloads as the simulated networked unit frames them, as
// udp_data_fuzz.cpp reads its input: each datagram's length, then its bytes.
void UdpDataSeeds(const fs::path& corpus) {
  constexpr std::size_t kPayloadBytes = 8192;
  Bytes stream(2 * kPayloadBytes);
  for (std::size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<std::uint8_t>(i * 7);
  const struct {
    const char* name;
    bool fault;
    sim::zr::DatagramFault kind;
  } cases[] = {{"in_sequence", false, sim::zr::DatagramFault::kDrop},
               {"swapped", true, sim::zr::DatagramFault::kSwapWithNext},
               {"truncated", true, sim::zr::DatagramFault::kTruncate}};
  for (const auto& c : cases) {
    Bytes seed;
    sim::zr::DatagramSender sender(41, [&](std::span<const std::uint8_t> datagram) {
      seed.push_back(static_cast<std::uint8_t>(datagram.size()));
      seed.push_back(static_cast<std::uint8_t>(datagram.size() >> 8));
      seed.insert(seed.end(), datagram.begin(), datagram.end());
    });
    if (c.fault) sender.InjectFault(c.kind, 0);
    sender.Send(stream, kPayloadBytes);
    Write(corpus / "zr_udp_data", c.name, seed);
  }
}

void AddressSeeds(const fs::path& corpus) {
  for (const char* text : {"192.168.2.10", "10.0.0.1", "1..2.3.4", "00:1A:2B:3C:4D:5E", "256.1.1.1"}) {
    std::string name = text;
    for (char& c : name) {
      if (c == '.' || c == ':') c = '_';
    }
    Write(corpus / "zr_udp_service", name, text, std::strlen(text));
  }
}

// Tracking-generator calibration images: a calibrated narrow and wide model
// (byte 4 set, nominal trim, tables 0), one never read (the 0x80 fill) and
// an erased EEPROM.
void TgCalibrationSeeds(const fs::path& corpus) {
  // The target fills what an input leaves out with zeros.
  const Bytes narrow{0, 0, 0x00, 0x80, 0x01};  // trim 32768, calibrated
  Write(corpus / "zr_tg_calibration", "narrow", narrow);
  Bytes wide = narrow;
  wide[0] = 2;
  Write(corpus / "zr_tg_calibration", "wide", wide);
  Write(corpus / "zr_tg_calibration", "unread", Bytes(4096, 0x80));
  Write(corpus / "zr_tg_calibration", "erased", Bytes(4096, 0xFF));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const fs::path corpus = argv[1];
  sim::zr::GpsScene fix;
  fix.present = true;
  AuxAndNmeaSeeds(corpus, "gps_fix", fix);
  sim::zr::GpsScene noFix = fix;
  noFix.fix = false;
  noFix.disciplined = false;
  AuxAndNmeaSeeds(corpus, "gps_without_fix", noFix);
  CalibrationSeeds(corpus);
  FlashImageSeeds(corpus);
  AddressSeeds(corpus);
  UdpDataSeeds(corpus);
  TgCalibrationSeeds(corpus);
  return 0;
}

#include "instrument/flash/flash_image.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "instrument/base/little_endian.h"

namespace instrument {

namespace {

constexpr char kChecksumFailureText[] = "Fail to boot due to checksum error";

// "FW Ver", then two version bytes.
constexpr uint8_t kVersionStamp[] = {'F', 'W', ' ', 'V', 'e', 'r'};
constexpr size_t kMinStampedImageBytes = sizeof kVersionStamp + 3;

// The serial marker: eight '1' characters of a UTF-16 text, so every second byte.
constexpr int kSerialDigits = 8;
constexpr size_t kSerialStride = 2;
constexpr size_t kSerialSpan = (kSerialDigits - 1) * kSerialStride + 1;
constexpr int kMaxSerial = 99999999;

uint32_t LoadWord(std::span<const uint8_t> image, size_t word) { return LoadLE32(image.data() + 4 * word); }

void StoreWord(std::span<uint8_t> image, size_t word, uint32_t value) { StoreLE32(image.data() + 4 * word, value); }

bool HasSignature(std::span<const uint8_t> image) {
  return image.size() >= 2 && image[0] == 'C' && image[1] == 'Y';
}

struct SectionSum {
  uint32_t sum;
  size_t checksumWord;
};

// Walks the sections from word 1 on, handing each to `sections` when given.
// Empty when the signature is missing or a section, the entry point or the
// checksum word would lie past the image's end.
std::optional<SectionSum> WalkSections(std::span<const uint8_t> image, Fx3BootProgram* sections = nullptr) {
  if (!HasSignature(image)) return std::nullopt;
  const size_t words = image.size() / 4;
  uint32_t sum = 0;
  size_t at = 1;
  while (at < words) {
    const uint32_t length = LoadWord(image, at);
    if (length == 0) {
      // Terminator, entry point, checksum.
      if (at + 2 >= words) return std::nullopt;
      if (sections != nullptr) sections->entry = LoadWord(image, at + 1);
      return SectionSum{sum, at + 2};
    }
    const size_t firstData = at + 2;
    // In size_t the sum cannot wrap: both terms are below 2^33.
    if (firstData > words || length > words - firstData) return std::nullopt;
    for (size_t k = 0; k < length; ++k) sum += LoadWord(image, firstData + k);
    if (sections != nullptr) {
      sections->sections.push_back({LoadWord(image, at + 1), image.subspan(4 * firstData, 4 * size_t{length})});
    }
    at = firstData + length;
  }
  return std::nullopt;
}

void ReportChecksumFailure() { std::printf("%s\n", kChecksumFailureText); }

// A chip can run the program only when there is something to load and every
// section fits below the top of its 32-bit address space: a section that
// reached past it would be written over the bottom of the chip's memory.
bool Runnable(const Fx3BootProgram& program) {
  constexpr uint64_t kAddressSpace = uint64_t{1} << 32;
  return !program.sections.empty() &&
         std::all_of(program.sections.begin(), program.sections.end(), [](const Fx3Section& section) {
           return section.address + uint64_t{section.bytes.size()} <= kAddressSpace;
         });
}

}  // namespace

uint8_t ReverseByte(uint8_t b) {
  uint8_t reversed = 0;
  for (int bit = 0; bit < 8; ++bit) {
    reversed = static_cast<uint8_t>(reversed << 1 | ((b >> bit) & 1));
  }
  return reversed;
}

void ReverseBytes(std::span<uint8_t> image) {
  static const auto kTable = [] {
    std::array<uint8_t, 256> table{};
    for (int b = 0; b < 256; ++b) table[static_cast<size_t>(b)] = ReverseByte(static_cast<uint8_t>(b));
    return table;
  }();
  for (uint8_t& b : image) b = kTable[b];
}

bool GetBootVersionFromFile(std::span<const uint8_t> image, uint16_t& version) {
  // The stamp is looked for at positions 0 .. size - 9, as the maker's tools do.
  if (image.size() < kMinStampedImageBytes) return false;
  const size_t lastStart = image.size() - kMinStampedImageBytes;
  for (size_t i = 0; i <= lastStart; ++i) {
    if (!std::equal(std::begin(kVersionStamp), std::end(kVersionStamp), image.begin() + static_cast<std::ptrdiff_t>(i))) {
      continue;
    }
    const size_t at = i + sizeof kVersionStamp;
    version = static_cast<uint16_t>(image[at] << 8 | image[at + 1]);
    return true;
  }
  return false;
}

std::optional<Fx3BootProgram> ReadFx3BootProgram(std::span<const uint8_t> image) {
  Fx3BootProgram program;
  const std::optional<SectionSum> walk = WalkSections(image, &program);
  if (!walk) return std::nullopt;
  if (LoadWord(image, walk->checksumWord) != walk->sum) {
    ReportChecksumFailure();
    return std::nullopt;
  }
  if (!Runnable(program)) return std::nullopt;
  return program;
}

bool UpdateCheckSumImg(std::span<uint8_t> image, bool verify) {
  const std::optional<SectionSum> walk = WalkSections(image);
  if (!walk) return false;
  if (!verify) {
    StoreWord(image, walk->checksumWord, walk->sum);
    return true;
  }
  if (LoadWord(image, walk->checksumWord) == walk->sum) return true;
  ReportChecksumFailure();
  return false;
}

bool UpdateImgSerial(std::span<uint8_t> image, int serial) {
  if (!HasSignature(image) || serial < 0 || serial > kMaxSerial) return false;
  if (!UpdateCheckSumImg(image, true)) return false;

  const size_t searched = std::min(image.size(), kFx3ImageBytes);
  if (searched < kSerialSpan) return false;
  for (size_t i = 0; i + kSerialSpan <= searched; ++i) {
    bool marker = true;
    for (int d = 0; d < kSerialDigits && marker; ++d) marker = image[i + kSerialStride * d] == '1';
    if (!marker) continue;
    char digits[kSerialDigits + 1];
    std::snprintf(digits, sizeof digits, "%08d", serial);
    for (int d = 0; d < kSerialDigits; ++d) image[i + kSerialStride * d] = static_cast<uint8_t>(digits[d]);
    return UpdateCheckSumImg(image, false);
  }
  return false;
}

}  // namespace instrument

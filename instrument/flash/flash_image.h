#pragma once

// Flash images that the maintenance functions write into a unit: the FX3
// firmware image (262144 bytes: the FX3 boot image at the start, filler after
// it) and the FPGA configuration image (16 MiB, stored bit-reversed).
//
// FX3 boot image, as little-endian 32-bit words:
//   word 0        bytes 'C' 'Y', then image control and type (not examined)
//   word 1 ...    sections: length L (words), load address, L data words;
//                 a length of 0 ends the list and is followed by the entry point
//   then          the checksum: the sum modulo 2^32 of every data word of
//                 every section (lengths, addresses and entry point excluded)
//
// Every function stays inside the image it is given: a section length that
// runs past its end makes the image malformed (false), never a read beyond it.
// Shared by the zr, yq and qra libraries; no state, thread-safe.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace instrument {

inline constexpr size_t kFx3ImageBytes = 262144;
inline constexpr size_t kFpgaImageBytes = 16777216;

// b with its bit order reversed (bit 0 becomes bit 7).
uint8_t ReverseByte(uint8_t b);
// ReverseByte of every byte, in place: the FPGA reads its flash LSB first.
void ReverseBytes(std::span<uint8_t> image);

// The boot program version stamped into an FX3 image: the bytes "FW Ver"
// followed by the version, high byte first. False when there is no stamp
// (always for images under 9 bytes); version is then untouched.
bool GetBootVersionFromFile(std::span<const uint8_t> image, uint16_t& version);

// One section of an FX3 boot image: where the chip loads it, and its bytes
// (a view into the image).
struct Fx3Section {
  uint32_t address;
  std::span<const uint8_t> bytes;
};

// What a chip loader needs of an image: its sections in order and the entry
// point it starts at.
struct Fx3BootProgram {
  std::vector<Fx3Section> sections;
  uint32_t entry = 0;
};

// The sections and entry point of an image that passes its checksum (printed
// as by UpdateCheckSumImg when it does not); empty for any other image, and
// for one that no chip can run: without sections, or with a section that
// runs past the top of the 32-bit address space. The sections view `image`,
// which must outlive the result.
std::optional<Fx3BootProgram> ReadFx3BootProgram(std::span<const uint8_t> image);

// verify false: writes the section sum into the checksum word (true).
// verify true: true when the checksum word holds the sum, else prints
// "Fail to boot due to checksum error" and returns false.
// False without the signature or with malformed sections; nothing written.
bool UpdateCheckSumImg(std::span<uint8_t> image, bool verify);

// Writes the unit's serial number (0 .. 99999999) as eight decimal digits
// into the first serial marker of the image, the eight '1' characters of the
// USB serial string (UTF-16: at bytes i, i+2, ..., i+14), and restores the
// checksum. False, with the image unchanged, when the image has no signature,
// fails its checksum (printed as by UpdateCheckSumImg), has no marker, or the
// serial has more than eight digits.
bool UpdateImgSerial(std::span<uint8_t> image, int serial);

}  // namespace instrument

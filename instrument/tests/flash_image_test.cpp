// FX3 image stamping (checksum, serial, version), bit reversal, bounded image
// files and the page writer, against images built here word by word.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "instrument/flash/flash_image.h"
#include "instrument/flash/flash_image_file.h"
#include "instrument/flash/flash_image_writer.h"
#include "instrument/tests/support/fx3_image.h"

namespace instrument_test {

namespace {

using instrument_test::Fx3Image;
using instrument_test::PutSerialMarker;
using instrument_test::PutVersionStamp;
using instrument_test::Word;

// Each image is built with 0xDEADBEEF in the checksum slot, so the first call has to replace it.
// The second call, with true, then has to accept what the first one wrote.
TEST(Fx3Checksum, WrittenIntoTheWordAfterTheEntryPoint) {
  struct Case {
    const char* name;
    std::vector<std::vector<uint32_t>> sections;
    size_t checksumWord;
    uint32_t sum;
  };
  // The index counts 32-bit words: one header word, then a length word, an address word and the
  // data for each section, then a zero length, the entry point and the checksum. For {1, 2} the
  // data sits in words 3 and 4, the zero length in 5, the entry in 6 and the checksum in 7. Only
  // data words are summed, so {5} and {7, 11, 13} give 36, and 0xFFFFFFFF + 2 wraps to 1.
  const Case cases[] = {
      {"one section of 1, 2", {{1, 2}}, 7, 3},
      {"zero first length", {}, 3, 0},
      {"two sections", {{5}, {7, 11, 13}}, 11, 36},
      {"sum wraps modulo 2^32", {{0xFFFFFFFF, 2}}, 7, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> image = Fx3Image(c.sections, 0xDEADBEEF);
    ASSERT_TRUE(instrument::UpdateCheckSumImg(image, false));
    EXPECT_EQ(Word(image, c.checksumWord), c.sum);
    EXPECT_TRUE(instrument::UpdateCheckSumImg(image, true));
  }
}

// The data sums to 3 but the image carries 4. In verify mode the message on stdout is part of the
// contract, so its exact text is compared, newline included.
TEST(Fx3Checksum, VerifyReportsAMismatchAndChangesNothing) {
  std::vector<uint8_t> image = Fx3Image({{1, 2}}, 4);
  const std::vector<uint8_t> before = image;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(instrument::UpdateCheckSumImg(image, true));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Fail to boot due to checksum error\n");
  EXPECT_EQ(image, before);
}

TEST(Fx3Checksum, MalformedImagesAreRefusedWithoutReadingPastTheirEnd) {
  std::vector<uint8_t> unsigned_ = Fx3Image({{1, 2}}, 3);
  // Spoils the second byte of the signature; the sections and the checksum stay valid, so the
  // signature alone is the reason for refusal.
  unsigned_[1] = 'X';
  // A section whose length runs past the end of the image, and one whose
  // length would wrap an index computed in 32 bits.
  std::vector<uint8_t> overlong = Fx3Image({{1, 2}}, 3, 32);
  // Byte 4 is the low byte of the first section's length word, so the section now claims 200
  // words, or 800 bytes, in a 32-byte image.
  overlong[4] = 200;
  std::vector<uint8_t> huge = Fx3Image({{1, 2}}, 3, 32);
  for (int i = 4; i < 8; ++i) huge[static_cast<size_t>(i)] = 0xFF;
  // Sections fill the image: no room for the terminator and checksum.
  std::vector<uint8_t> noTerminator = Fx3Image({{1, 2}}, 3, 28);
  // 20 bytes are five words: header, length, address and the two data words. The section itself
  // fits exactly, and the walk has to stop before it reads a sixth word.
  noTerminator.resize(20);
  // Both functions walk the sections, so each malformed image goes through both, and the copy
  // shows that neither wrote anything before refusing.
  for (std::vector<uint8_t>* image : {&unsigned_, &overlong, &huge, &noTerminator}) {
    const std::vector<uint8_t> before = *image;
    EXPECT_FALSE(instrument::UpdateCheckSumImg(*image, false));
    EXPECT_FALSE(instrument::UpdateImgSerial(*image, 1234));
    EXPECT_EQ(*image, before);
  }
}

// A program is returned only when the signature, the section bounds, the checksum and the load
// addresses all hold and there is at least one section. Every refusal below breaks one of these in
// turn.
TEST(Fx3BootProgram, SectionsAndEntryOfASoundImageOnly) {
  const std::vector<uint32_t> code = {1, 2, 3, 4, 5};
  const std::vector<uint32_t> data = {0xCAFEF00D};
  const std::vector<uint8_t> image =
      instrument_test::SoundFx3Image({{0x40000000, code}, {0x40080000, data}}, 0x40000010, 256);
  const std::optional<instrument::Fx3BootProgram> program = instrument::ReadFx3BootProgram(image);
  ASSERT_TRUE(program.has_value());
  ASSERT_EQ(program->sections.size(), 2u);
  EXPECT_EQ(program->sections[0].address, 0x40000000u);
  // The section's bytes are copied into a vector so that they can be compared with the expected
  // words laid out as bytes.
  EXPECT_EQ(std::vector<uint8_t>(program->sections[0].bytes.begin(), program->sections[0].bytes.end()),
            instrument_test::BytesOf(code));
  EXPECT_EQ(program->sections[1].address, 0x40080000u);
  EXPECT_EQ(std::vector<uint8_t>(program->sections[1].bytes.begin(), program->sections[1].bytes.end()),
            instrument_test::BytesOf(data));
  EXPECT_EQ(program->entry, 0x40000010u);

  std::vector<uint8_t> wrongSum = image;
  // The terms are the header, length and address, five code words, length and address, one data
  // word, then the zero length and the entry. That makes word 13, at byte 52.
  wrongSum[4 * (1 + 2 + 5 + 2 + 1 + 2)] ^= 1;  // the checksum word
  EXPECT_FALSE(instrument::ReadFx3BootProgram(wrongSum).has_value());
  // Six words hold the header, the length, the address and only three of the five code words.
  const std::vector<uint8_t> truncated(image.begin(), image.begin() + 4 * 6);
  EXPECT_FALSE(instrument::ReadFx3BootProgram(truncated).has_value()) << "a section runs past the end";
  EXPECT_FALSE(instrument::ReadFx3BootProgram(std::vector<uint8_t>(64, 0)).has_value()) << "no signature";

  // 64 words are 0x100 bytes, so a section at 0xFFFFFF00 fills addresses up to and including
  // 0xFFFFFFFF. This is the largest section allowed there; one more word would land at address 0.
  const std::vector<uint32_t> block(64, 0x5A5A5A5A);
  EXPECT_TRUE(instrument::ReadFx3BootProgram(instrument_test::SoundFx3Image({{0xFFFFFF00, block}}, 0x40000000, 512)).has_value())
      << "ends at the last address";
  std::vector<uint32_t> oneWordMore = block;
  oneWordMore.push_back(1);
  EXPECT_FALSE(instrument::ReadFx3BootProgram(instrument_test::SoundFx3Image({{0xFFFFFF00, oneWordMore}}, 0x40000000, 512)).has_value())
      << "wraps to address 0";
  EXPECT_FALSE(instrument::ReadFx3BootProgram(instrument_test::SoundFx3Image({}, 0x40000000)).has_value()) << "nothing to load";
}

TEST(Fx3Serial, DigitsReplaceTheMarkerAndTheChecksumFollows) {
  // The marker lies inside the section data, so the checksum must change.
  std::vector<uint8_t> image = Fx3Image({{0, 0, 0, 0, 0, 0}}, 0, 256);
  // The section data covers bytes 12 to 35, and the eight marker characters take every second byte
  // from 13 to 27, so all of them count towards the checksum in word 11.
  PutSerialMarker(image, 13);
  ASSERT_TRUE(instrument::UpdateCheckSumImg(image, false));
  const uint32_t oldChecksum = Word(image, 11);
  image[14] = 0x5A;  // a byte between two marker characters

  // Byte 14 is section data too, so changing it made the stored checksum stale. It must be renewed
  // first, because a serial is only stamped into an image whose checksum holds.
  ASSERT_TRUE(instrument::UpdateCheckSumImg(image, false));
  ASSERT_TRUE(instrument::UpdateImgSerial(image, 1234));
  const char digits[] = "00001234";
  // The serial is padded with zeros to eight digits, one for each marker character. The bytes
  // between them are neither matched nor overwritten, which is why 0x5A survives.
  for (size_t d = 0; d < 8; ++d) EXPECT_EQ(image[13 + 2 * d], digits[d]) << d;
  EXPECT_EQ(image[14], 0x5A);
  EXPECT_NE(Word(image, 11), oldChecksum);
  EXPECT_TRUE(instrument::UpdateCheckSumImg(image, true));
}

TEST(Fx3Serial, RefusedImagesStayUnchanged) {
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    int serial;
  };
  // The data sums to 3, not 99. The marker is present and whole, so only the checksum can cause
  // the refusal.
  std::vector<uint8_t> badChecksum = Fx3Image({{1, 2}}, 99, 128);
  PutSerialMarker(badChecksum, 40);
  std::vector<uint8_t> noMarker = Fx3Image({{1, 2}}, 3, 128);
  PutSerialMarker(noMarker, 40);
  // Offset 14 is the eighth and last marker character, so a search that compared only the first
  // seven would wrongly accept this image.
  noMarker[40 + 14] = '2';
  // Seven marker characters fit before the end; the eighth would lie past it.
  std::vector<uint8_t> cutMarker = Fx3Image({{1, 2}}, 3, 128);
  // The characters land on bytes 114, 116 and so on up to 126; the eighth would be byte 128, one
  // past the last valid index of 127.
  for (size_t d = 0; d < 7; ++d) cutMarker[114 + 2 * d] = '1';
  std::vector<uint8_t> good = Fx3Image({{1, 2}}, 3, 128);
  PutSerialMarker(good, 40);
  std::vector<Case> cases = {{"checksum fails", badChecksum, 1},
                             {"no marker", noMarker, 1},
                             {"marker cut by the end", cutMarker, 1},
                             {"nine digits", good, 100000000},
                             {"negative", good, -1}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> before = c.image;
    // Output is captured only to keep the test log quiet; its text is not compared.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(instrument::UpdateImgSerial(c.image, c.serial));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.image, before);
  }
}

TEST(Fx3Serial, MarkerEndingOnTheLastByteIsFound) {
  std::vector<uint8_t> image = Fx3Image({{1, 2}}, 3, 128);
  // The marker spans 15 bytes, eight characters with seven gaps, so starting at 113 puts its last
  // character on byte 127. This is the last start position the search has to try.
  PutSerialMarker(image, 128 - 15);
  ASSERT_TRUE(instrument::UpdateImgSerial(image, 87654321));
  EXPECT_EQ(image[127], '1');
  EXPECT_EQ(image[113], '8');
}

TEST(Fx3Version, StampedVersionIsReadHighByteFirst) {
  std::vector<uint8_t> image(64, 0);
  PutVersionStamp(image, 20, 0x012C);
  uint16_t version = 0;
  ASSERT_TRUE(instrument::GetBootVersionFromFile(image, version));
  EXPECT_EQ(version, 0x012C);

  // The stamp is looked for up to size - 9 only, and never in 8-byte images.
  std::vector<uint8_t> eight(8);
  PutVersionStamp(eight, 0, 0x0102);
  version = 7;
  EXPECT_FALSE(instrument::GetBootVersionFromFile(eight, version));
  // With nine bytes the limit, size - 9, becomes 0, so the stamp at offset 0 is now within the
  // search.
  eight.push_back(0);
  EXPECT_TRUE(instrument::GetBootVersionFromFile(eight, version));
  EXPECT_EQ(version, 0x0102);
  // An image without a stamp leaves the output argument alone: the version from the previous call
  // is still there.
  EXPECT_FALSE(instrument::GetBootVersionFromFile(std::vector<uint8_t>(64, 0), version));
  EXPECT_EQ(version, 0x0102);
}

// Reversal mirrors the bits, so 0xA0 (1010 0000) becomes 0x05 (0000 0101), while 0x3C reads the
// same both ways. Reversing twice must give back all 256 values.
TEST(FpgaImage, BitsOfEveryByteAreReversed) {
  EXPECT_EQ(instrument::ReverseByte(0x01), 0x80);
  EXPECT_EQ(instrument::ReverseByte(0xA0), 0x05);
  EXPECT_EQ(instrument::ReverseByte(0x3C), 0x3C);
  std::vector<uint8_t> image(256);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i);
  instrument::ReverseBytes(image);
  EXPECT_EQ(image[0x01], 0x80);
  EXPECT_EQ(image[0xF0], 0x0F);
  instrument::ReverseBytes(image);
  for (size_t i = 0; i < image.size(); ++i) ASSERT_EQ(image[i], i);
}

// Gives each test its own temporary folder, named after the process and the test so that parallel
// runs do not share files, and removes it with its contents afterwards.
class ImageFile : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("zr_flash_image_" + std::to_string(::getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string Write(const std::string& name, size_t size) {
    const std::string path = (folder_ / name).string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed to the code that reads the file.
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    return path;
  }

  std::filesystem::path folder_;
};

// The extra byte lets a caller tell a file that is too long from an exact one without reading it
// all: 100000 bytes come back as 4097. A missing file, a folder and a null path all give an empty
// result.
TEST_F(ImageFile, ReadsAtMostOneByteMoreThanExpected) {
  EXPECT_EQ(instrument::GetFileContents(Write("exact.img", 4096).c_str(), 4096).size(), 4096u);
  EXPECT_EQ(instrument::GetFileContents(Write("short.img", 100).c_str(), 4096).size(), 100u);
  EXPECT_EQ(instrument::GetFileContents(Write("long.img", 100000).c_str(), 4096).size(), 4097u);
  EXPECT_TRUE(instrument::GetFileContents((folder_ / "missing.img").c_str(), 4096).empty());
  EXPECT_TRUE(instrument::GetFileContents(folder_.c_str(), 4096).empty());
  EXPECT_TRUE(instrument::GetFileContents(nullptr, 4096).empty());
}

TEST_F(ImageFile, PathIsUsedAsGiven) {
  // If the name went through a shell, the touch inside it would run and leave a file called
  // injected, either in the test folder or in the working directory; both are checked below.
  const std::string path = Write("fx3 $(touch injected);`id`|x.img", 64);
  EXPECT_EQ(instrument::GetFileContents(path.c_str(), 64).size(), 64u);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "injected"));
  EXPECT_FALSE(std::filesystem::exists("injected"));
}

// Flash pages in memory, with a failure or a wrong read-back on demand.
class FlashInMemory final : public instrument::FlashPageAccess {
 public:
  int WritePage(uint32_t page, const uint8_t* data) override {
    // The failing page is rejected before it is stored, so the size of the map counts successful
    // writes only.
    if (page == failWriteAt) return -6;
    pages[page].assign(data, data + kPageBytes);
    return 0;
  }
  // The failure is matched against the first page of the block only, so failReadAt must be a block
  // start. The destination must have room for a whole block.
  int ReadBlock(uint32_t page, uint8_t* dst) override {
    ++blocksRead;
    if (page == failReadAt) return -6;
    for (uint32_t p = 0; p < kPagesPerBlock; ++p) {
      const auto it = pages.find(page + p);
      // Pages that were never written read as 0xFF, like erased flash. The bit flip below changes
      // this copy alone; the stored page keeps what was written.
      std::vector<uint8_t> bytes = it == pages.end() ? std::vector<uint8_t>(kPageBytes, 0xFF) : it->second;
      if (page + p == corruptPage) bytes[5] ^= 0x10;
      std::copy(bytes.begin(), bytes.end(), dst + kPageBytes * p);
    }
    return 0;
  }

  std::map<uint32_t, std::vector<uint8_t>> pages;
  // UINT32_MAX is a page number these tests never use, so by default nothing fails.
  uint32_t failWriteAt = UINT32_MAX;
  uint32_t failReadAt = UINT32_MAX;
  uint32_t corruptPage = UINT32_MAX;
  int blocksRead = 0;
};

std::vector<uint8_t> FlashPagesPattern(size_t pages) {
  std::vector<uint8_t> image(pages * instrument::FlashPageAccess::kPageBytes);
  // i * 7 alone repeats every 256 bytes and would make all pages alike. Adding the page number
  // makes neighbours differ: page 0 starts with 0 and page 1 with 1, so swapped pages are noticed.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + i / 1024);
  return image;
}

// The first value is the status returned when the read-back differs; the second turns the progress
// lines off.
constexpr instrument::FlashWriteOptions kQuiet{-1001, false};

TEST(FlashWriter, WritesVerifiesAndPrintsProgress) {
  FlashInMemory flash;
  const std::vector<uint8_t> image = FlashPagesPattern(64);
  double progress = 0.25;
  testing::internal::CaptureStdout();
  // The start is a byte address: 1048576 / 1024 is page 1024, so 64 pages end at 1087. Progress is
  // added to the caller's value, so 0.25 grows by 1 to 1.25.
  ASSERT_EQ(instrument::WriteBytesToFlash(flash, image, 1048576, progress, {-1001, true}), 0);
  const std::string printed = testing::internal::GetCapturedStdout();

  EXPECT_NEAR(progress, 1.25, 1e-12);
  ASSERT_EQ(flash.pages.size(), 64u);
  EXPECT_EQ(flash.pages.begin()->first, 1024u);
  EXPECT_EQ(flash.pages.rbegin()->first, 1087u);
  std::string expected;
  for (int p = 1024; p < 1088; ++p) expected += "Writing Page " + std::to_string(p) + "\n";
  // Verification begins after the last page is written and goes in blocks of 32 pages, hence one
  // line each for 1024 and 1056.
  expected += "Verifying Page 1024\nVerifying Page 1056\n";
  EXPECT_EQ(printed, expected);
}

TEST(FlashWriter, FailuresEndTheWriteWithTheirStatus) {
  struct Case {
    const char* name;
    uint32_t failWriteAt, failReadAt, corruptPage;
    int status;
    size_t pagesWritten;
  };
  // A write failing at page 10 leaves pages 0 to 9. The other two cases fail in the second block,
  // which starts at page 32, when all 40 pages are already written. A flash error is passed
  // through as -6, while a mismatch gives the status from the options.
  const Case cases[] = {
      {"page write fails", 10, UINT32_MAX, UINT32_MAX, -6, 10},
      {"block read fails", UINT32_MAX, 32, UINT32_MAX, -6, 40},
      {"read-back differs", UINT32_MAX, UINT32_MAX, 37, -1001, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlashInMemory flash;
    flash.failWriteAt = c.failWriteAt;
    flash.failReadAt = c.failReadAt;
    flash.corruptPage = c.corruptPage;
    double progress = 0.0;
    EXPECT_EQ(instrument::WriteBytesToFlash(flash, FlashPagesPattern(40), 0, progress, kQuiet), c.status);
    EXPECT_EQ(flash.pages.size(), c.pagesWritten);
    EXPECT_LT(progress, 1.0);
  }
}

TEST(FlashWriter, PartialImagesWriteWholePagesOnly) {
  FlashInMemory flash;
  double progress = 0.0;
  // 40 pages and a half: the half page is dropped, the last block of 8 pages
  // is compared over those 8 pages alone.
  std::vector<uint8_t> image = FlashPagesPattern(41);
  image.resize(40 * 1024 + 512);
  EXPECT_EQ(instrument::WriteBytesToFlash(flash, image, 0, progress, kQuiet), 0);
  EXPECT_EQ(flash.pages.size(), 40u);
  // The blocks start at pages 0 and 32. The second read also returns pages 40 to 63 as 0xFF, which
  // must not count as a mismatch.
  EXPECT_EQ(flash.blocksRead, 2);

  FlashInMemory untouched;
  progress = 0.5;
  // 1023 bytes hold no whole page, so the call succeeds without writing and without moving the
  // progress.
  EXPECT_EQ(instrument::WriteBytesToFlash(untouched, std::vector<uint8_t>(1023), 0, progress, kQuiet), 0);
  EXPECT_TRUE(untouched.pages.empty());
  EXPECT_EQ(progress, 0.5);
}

TEST(FlashWriter, PaddedPartialPageIsWrittenWithAnErasedTail) {
  // The third option asks for a partial last page to be filled up with 0xFF and written, where the
  // default drops it.
  constexpr instrument::FlashWriteOptions kPadded{-1001, false, true};
  std::vector<uint8_t> image = FlashPagesPattern(41);
  image.resize(40 * 1024 + 512);
  FlashInMemory flash;
  double progress = 0.0;
  EXPECT_EQ(instrument::WriteBytesToFlash(flash, image, 0, progress, kPadded), 0);
  ASSERT_EQ(flash.pages.size(), 41u);
  const std::vector<uint8_t>& last = flash.pages[40];
  EXPECT_TRUE(std::equal(last.begin(), last.begin() + 512, image.begin() + 40 * 1024));
  EXPECT_TRUE(std::all_of(last.begin() + 512, last.end(), [](uint8_t b) { return b == 0xFF; }));

  // The padding is verified too: a read-back that differs there fails.
  FlashInMemory corrupt;
  corrupt.corruptPage = 40;
  // Only bytes 0 to 3 of page 40 now come from the image. The flipped byte 5 reads back as 0xEF
  // instead of 0xFF, so a comparison limited to image data would miss it.
  image.resize(40 * 1024 + 4);  // the corrupted byte lies in the padding
  EXPECT_EQ(instrument::WriteBytesToFlash(corrupt, image, 0, progress, kPadded), -1001);
}

}  // namespace

}  // namespace instrument_test

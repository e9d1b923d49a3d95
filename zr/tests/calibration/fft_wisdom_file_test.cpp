// The FFT measurements kept in the data folder: written after a measurement,
// read by the next process, a damaged file ignored and replaced.

#include "zr/core/calibration/fft_wisdom_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dsp/fft.h"
#include "platform/ne10/fftw_plan_cache_test_hooks.h"
#include "instrument/tests/support/fifo_watchdog.h"
#include "instrument/tests/support/scoped_data_folder.h"

namespace zr_test {

namespace {

constexpr int kOrder = 10;
constexpr int kLength = 1 << kOrder;

class FftWisdomFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::fftw::MeasurePlansForTesting(true);
    zr::KeepFftWisdomInDataFolder();
  }

  std::filesystem::path File() const { return folder_.Path() / "fftwf_wisdom.txt"; }

  std::string FileText() const {
    std::ifstream in(File());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // A new process, as far as FFT plans go: nothing planned or known.
  static void ForgetEverything() {
    platform::fftw::ForgetPlansForTesting();
    ASSERT_FALSE(platform::fftw::WisdomKnowsForTesting(kLength));
  }

  instrument_test::ScopedDataFolder folder_;
};

TEST_F(FftWisdomFileTest, AMeasurementIsWrittenAndTheNextProcessReadsIt) {
  ASSERT_FALSE(std::filesystem::exists(File()));
  { DSP::DividedFwdFFT_32fc fft(kOrder); }
  const std::string written = FileText();
  EXPECT_NE(written.find("fftwf_wisdom"), std::string::npos) << written;

  ForgetEverything();
  // Any measured plan reads the file first: the length measured before is
  // then known without measuring, and planning it writes nothing new.
  { DSP::DividedFwdFFT_32fc other(2); }
  EXPECT_TRUE(platform::fftw::WisdomKnowsForTesting(kLength));
  const std::string withOther = FileText();
  { DSP::DividedFwdFFT_32fc fft(kOrder); }
  EXPECT_EQ(FileText(), withOther);
}

TEST_F(FftWisdomFileTest, ADamagedFileIsIgnoredAndReplaced) {
  { DSP::DividedFwdFFT_32fc fft(kOrder); }
  const std::string good = FileText();
  ASSERT_FALSE(good.empty());
  for (const std::string& damaged : {good.substr(0, good.size() / 2), std::string(5000, '\xff')}) {
    ForgetEverything();
    std::ofstream(File(), std::ios::trunc) << damaged;
    { DSP::DividedFwdFFT_32fc other(2); }
    EXPECT_FALSE(platform::fftw::WisdomKnowsForTesting(kLength));
    // The transform still works, and the file holds good wisdom again.
    DSP::DividedFwdFFT_32fc fft(kOrder);
    std::vector<Cplx32f> x(kLength, Cplx32f{1.0f, 0.0f});
    fft.FwdFFT(x.data(), x.data());
    EXPECT_FLOAT_EQ(x[0].re, 1.0f);
    EXPECT_NE(FileText(), damaged);
    EXPECT_NE(FileText().find("fftwf_wisdom"), std::string::npos);
  }
}

// A FIFO under the file's name would hold the first plan until someone
// wrote to it; a directory is no wisdom either. The transform is planned
// without them.
TEST_F(FftWisdomFileTest, AFifoOrADirectoryInItsPlaceIsNeitherWaitedOnNorRead) {
  {
    const instrument_test::FifoWatchdog fifo(File());
    { DSP::DividedFwdFFT_32fc fft(kOrder); }
    EXPECT_FALSE(fifo.Released()) << "planning waited on the FIFO";
  }
  std::filesystem::remove(File());
  ForgetEverything();
  ASSERT_TRUE(std::filesystem::create_directory(File()));
  { DSP::DividedFwdFFT_32fc fft(kOrder); }
  EXPECT_TRUE(std::filesystem::is_directory(File()));
  EXPECT_TRUE(platform::fftw::WisdomKnowsForTesting(kLength)) << "measured in this process";
}

}  // namespace

}  // namespace zr_test

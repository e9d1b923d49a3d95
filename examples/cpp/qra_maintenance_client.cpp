// A C++ maintenance client of the installed qra library, built with
//   c++ -std=c++20 qra_maintenance_client.cpp $(pkg-config --cflags --libs qra_api)
// It makes the calibration images and the VCO table from the public header
// alone, edits an image as a service tool would (the checksum summed again)
// and prints the library's version.
#include <cstdio>
#include <memory>

#include "qra_api.h"

int main() {
  auto qra50 = std::make_unique<Qra50CalData>();
  auto qra80 = std::make_unique<Qra80CalData>();
  auto table = std::make_unique<QraCBBData>();

  qra80->date = 20261214;
  qra80->checksum = qra80->ComputeChecksum();
  const bool consistent = qra80->ChecksumValid() && qra50->date == 0 && !table->Present();

  // No unit is open under this handle: the call must refuse, not touch the image.
  const QraStatus status = qraGetCalData(-1, *qra50);
  std::printf("qra_api %s: images %s; %s\n", qraGetAPIVersion(), consistent ? "consistent" : "INCONSISTENT",
              qraGetErrorString(status));
  return consistent && status != qraNoError ? 0 : 1;
}

// No exception leaves an export: one thrown below it (here by the device
// table, as it would if memory or a lock ran out) comes out as the export's
// failure status, with nothing sent to the device, and the device works on.

#include "jd/core/api/device_table_test_hooks.h"
#include "jd/tests/support/jd_test_device.h"

#include <functional>
#include <new>
#include <system_error>
#include <vector>

namespace jd_test {
namespace {

struct ExportCall {
  const char* name;
  std::function<JdStatus(int device)> call;
  JdStatus failure;
};

// Every export that answers a status; `port` is the one an open tries.
std::vector<ExportCall> EveryStatusExport(int port) {
  static int out[4];
  static double readings[4];
  static bool flag;
  static JD20CalData record;
  return {
      {"jdOpenDevice", [port](int) { return jdOpenDevice(port, &out[0]); }, jdPortOpenErr},
      {"jdCloseDevice", [](int d) { return jdCloseDevice(d); }, jdCommErr},
      {"jdEnableOutput", [](int d) { return jdEnableOutput(d, true); }, jdCommErr},
      {"jdSetVcc", [](int d) { return jdSetVcc(d, 5.0); }, jdCommErr},
      {"jdSetVtune", [](int d) { return jdSetVtune(d, 1.0); }, jdCommErr},
      {"jdTrigger", [](int d) { return jdTrigger(d); }, jdCommErr},
      {"jdGetDiagnostics",
       [](int d) { return jdGetDiagnostics(d, &readings[0], &readings[1], &readings[2], &readings[3]); },
       jdCommErr},
      {"jdGetSerialAndFirmware", [](int d) { return jdGetSerialAndFirmware(d, &out[0], &out[1]); }, jdCommErr},
      {"jdAdminDirectSetVcc", [](int d) { return jdAdminDirectSetVcc(d, 256); }, jdCommErr},
      {"jdAdminDirectSetVtune", [](int d) { return jdAdminDirectSetVtune(d, 8192); }, jdCommErr},
      {"jdAdminGetRawDiagnostics",
       [](int d) { return jdAdminGetRawDiagnostics(d, &out[0], &out[1], &out[2], &out[3]); }, jdCommErr},
      {"jdAdminSetSerialAndFirmware", [](int d) { return jdAdminSetSerialAndFirmware(d, 1u, 2u); }, jdCommErr},
      {"jdAdminReadCorrections", [](int d) { return jdAdminReadCorrections(d, &record); }, jdCommErr},
      {"jdAdminWriteCorrections", [](int d) { return jdAdminWriteCorrections(d, FixtureRecord()); }, jdCommErr},
      {"jdAdminHasCorrections", [](int d) { return jdAdminHasCorrections(d, &flag); }, jdCommErr},
  };
}

TEST_F(JdDeviceTest, AnExceptionBelowAnExportComesOutAsItsFailureStatus) {
  const int device = Open();
  const int requestsAtOpen = device_.RequestCount();
  for (void (*fault)() : {+[] { throw std::bad_alloc(); },
                          +[] { throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur)); }}) {
    jd::SetDeviceTableFaultForTesting(fault);
    for (const ExportCall& e : EveryStatusExport(kPort)) {
      EXPECT_EQ(e.call(device), e.failure) << e.name;
    }
    jd::SetDeviceTableFaultForTesting(nullptr);
  }
  EXPECT_EQ(device_.RequestCount(), requestsAtOpen) << "nothing reached the device";

  EXPECT_EQ(jdTrigger(device), jdNoError);
  EXPECT_EQ(jdCloseDevice(device), jdNoError);
}

}  // namespace
}  // namespace jd_test

#include "kq/core/api/device_table.h"

namespace kq {

// Never destroyed: a process that exits with devices open leaves them and
// their engine threads to the exit, whatever thread exits and whatever call
// another thread is still making on them.
DeviceTable& Devices() {
  static DeviceTable* const table = new DeviceTable;
  return *table;
}

TableDevice& DeviceAt(int index) { return Devices().devices[static_cast<size_t>(index)]; }
kq::Settings& SettingsAt(int index) { return Devices().settings[static_cast<size_t>(index)]; }
instrument::FetchGate& GateAt(int index) { return Devices().gates[static_cast<size_t>(index)]; }
std::mutex& TableMutex() { return Devices().mutex; }

}  // namespace kq

#include "kq/core/api/device_table.h"

#include <array>

namespace kq {
namespace {

struct Table {
  std::mutex mutex;
  std::array<kq::Settings, kSlots> settings;
  std::array<TableDevice, kSlots> devices;
  std::array<instrument::FetchGate, kSlots> gates;
};

// Never destroyed: a process that exits with devices open leaves them and
// their engine threads to the exit, whatever thread exits and whatever call
// another thread is still making on them.
Table& TheTable() {
  static Table* const table = new Table;
  return *table;
}

}  // namespace

TableDevice& DeviceAt(int index) { return TheTable().devices[static_cast<size_t>(index)]; }
kq::Settings& SettingsAt(int index) { return TheTable().settings[static_cast<size_t>(index)]; }
instrument::FetchGate& GateAt(int index) { return TheTable().gates[static_cast<size_t>(index)]; }
std::mutex& TableMutex() { return TheTable().mutex; }

}  // namespace kq

#include "kq/core/api/device_table.h"

#include <array>

namespace kqapi {
namespace {

struct Table {
  // Members are destroyed in reverse: the devices (from the last number down)
  // before the settings records they were initiated from.
  std::mutex mutex;
  std::array<kq::Settings, kSlots> settings;
  std::array<TableDevice, kSlots> devices;
};

Table& TheTable() {
  static Table table;
  return table;
}

}  // namespace

TableDevice& DeviceAt(int index) { return TheTable().devices[static_cast<size_t>(index)]; }
kq::Settings& SettingsAt(int index) { return TheTable().settings[static_cast<size_t>(index)]; }
std::mutex& TableMutex() { return TheTable().mutex; }

}  // namespace kqapi

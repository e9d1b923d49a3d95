#pragma once

// What a test sets on the measuring side of a simulated unit, whatever its
// family: the sky its GPS receiver sees, what its monitors read and the
// faults it shows. The instrument that derives from this keeps all of its
// state under the one mutex here, which these setters take too, so that a
// test may change them while the unit answers from the bus's threads.

#include <mutex>

namespace sim {

template <class GpsReceiver, class GpsScene, class Sensors, class Faults>
class InstrumentConditions {
 public:
  void SetGps(const GpsScene& scene) {
    std::lock_guard lock(mutex_);
    gps_.SetScene(scene);
  }
  void SetSensors(const Sensors& sensors) {
    std::lock_guard lock(mutex_);
    sensors_ = sensors;
  }
  void SetFaults(const Faults& faults) {
    std::lock_guard lock(mutex_);
    faults_ = faults;
  }

 protected:
  explicit InstrumentConditions(const Sensors& sensors) : sensors_(sensors) {}
  ~InstrumentConditions() = default;

  mutable std::mutex mutex_;
  Sensors sensors_;
  Faults faults_;
  GpsReceiver gps_;
};

}  // namespace sim

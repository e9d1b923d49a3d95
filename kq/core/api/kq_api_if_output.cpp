// The IF output of the KQ30 models: the input routed to the unit's IF
// connector, outside any measurement.

#include "kq/core/api/kq_api_frame.h"

using instrument::exportcheck::AllFinite;
using kq::TableDevice;
using kq::WithOpenDevice;

kqStatus kqConfigIFOutput(int device, double inputFreq, double outputFreq, int inputAtten, int outputGain) {
  return WithOpenDevice(device, [&](TableDevice& d, kq::Settings&) {
    if (!AllFinite({inputFreq, outputFreq})) return kqInvalidParameterErr;
    return d.SetIFOutput(inputFreq, outputFreq, inputAtten, outputGain);
  });
}

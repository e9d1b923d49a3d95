#pragma once

// CustomDataEngineInterface: what the device sees of its custom-data engine
// (custom_data_engine.h), for zrStartCustomData and zrFinishCustomData.

#include <cstdint>

#include "zr/core/zr_api.h"

namespace zr {

class CustomDataEngineInterface {
 public:
  CustomDataEngineInterface() = default;
  // Finishes a transfer still pending and joins the engine's thread.
  virtual ~CustomDataEngineInterface() = default;
  CustomDataEngineInterface(const CustomDataEngineInterface&) = delete;
  CustomDataEngineInterface& operator=(const CustomDataEngineInterface&) = delete;

  // Starts fetching n custom blocks of 8192 bytes for dst.
  virtual ZrStatus BeginDataXfer(int n, uint8_t* dst) = 0;
  // Waits for the begun transfer and copies its blocks to the begin's dst.
  virtual ZrStatus FinishDataXfer() = 0;
};

}  // namespace zr

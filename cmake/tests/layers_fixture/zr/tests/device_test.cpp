#include "yq/core/device/device.h"
#include "sim/yq/unit.h"

#include "kq/core/device/device.h"
#include "kq/arm/core/device/arm_device.h"

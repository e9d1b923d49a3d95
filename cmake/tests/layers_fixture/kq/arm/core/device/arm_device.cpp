#include "kq/core/device/device.h"
#include "kq/arm/core/kq_api_arm.h"

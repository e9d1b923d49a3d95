#include "kq/core/transport/link.h"
#include "kq/core/device/device.h"

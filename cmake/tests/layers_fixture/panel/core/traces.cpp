#include "kq/core/calibration/decimator_droop.h"

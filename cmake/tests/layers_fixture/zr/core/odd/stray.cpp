#include "zr/core/model/sampling.h"

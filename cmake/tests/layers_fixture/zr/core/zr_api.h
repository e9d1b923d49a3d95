#pragma once

#include "zr/core/model/sampling.h"

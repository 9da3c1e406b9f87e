#pragma once
#include "../base/helpers.h"
#include "sibling.h"
#include "core/base/helpers.h"

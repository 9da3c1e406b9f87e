#pragma once
#include "core/startup/startup.h"

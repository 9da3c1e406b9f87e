#pragma once
#include "../startup/startup.h"

#pragma once
#include "../../windows/window.h"
#include "windows/window.h"

#pragma once
#include <QString>
#include "platform/registry.h"
#include "helpers.h"

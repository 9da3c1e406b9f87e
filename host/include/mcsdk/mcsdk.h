#pragma once
// The CAM host stand-in's SDK: everything an add-in and the host program use.
#include "mcsdk/App.h"
#include "mcsdk/Geometry.h"
#include "mcsdk/Install.h"
#include "mcsdk/Operations.h"
#include "mcsdk/Part.h"
#include "mcsdk/Samples.h"
#include "mcsdk/TlID.h"
#include "mcsdk/TlObjects.h"
#include "mcsdk/ToolLibrarySystem.h"
#include "mcsdk/ToolProfileImporter.h"
#include "mcsdk/ToolSystem.h"

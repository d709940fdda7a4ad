// Tile placement on the dashboard grid, free of any UI: geometry, dragging,
// automatic arrangement, adding and removing tiles.
#pragma once

#include "app/placement/arrange.h"
#include "app/placement/drag.h"
#include "app/placement/geometry.h"
#include "app/placement/tiles.h"

// What the search driver and the diagnostics need from the tablebase layer.
#pragma once

#include "tablebase/tablebase.h"

#pragma once
// The waypoint class of D152 and D155 lives beside D151's (they share their rules).

#include "iog/IOG_Type151.h"

// The window's include of what its report box's lines stand for, which
// lives with the runs so that every window shares it.
#pragma once

#include "runs/line_details.h"

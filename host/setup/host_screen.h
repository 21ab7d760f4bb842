// The screen the host shows before it starts a module: its header line and
// the edit window with the field's lines from top_line, the cursor on the
// current line.
#pragma once

#include <cstdint>

#include "host/setup/host_layout.h"

// Draws into the layout's video memory; `clock_seconds` is the local time
// (counted as UTC) the header shows.  Leaves the cursor's 0-based place in
// *row and *column.
void draw_host_screen(const HostSettings& settings, const HostLayout& layout, int64_t clock_seconds,
                      int* row, int* column);

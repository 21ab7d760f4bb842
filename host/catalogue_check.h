// quamo --check: the catalogue read as the browser reads it, every fault
// listed as FILE:LINE:COLUMN: MESSAGE, the browser's own message followed by
// what to change.
#pragma once

#include "host/options.h"

// Checks the field file of `options`; returns quamo's exit status: 0 the
// catalogue is sound, 1 it has faults, 4 an error of quamo's own (the file
// cannot be opened, standard output cannot be written).
int check_catalogue(const QuamoOptions& options);

// Where quamo finds what ships with it: the module program and the bundled
// catalogue.  Both are looked up from quamo's own executable, so the same
// quamo works from the build tree (everything in build/bin, the catalogue
// in build/share) and from an installed tree (PREFIX/bin/quamo,
// PREFIX/lib/zanto-in/_ZANTOIN, PREFIX/share/zanto-in/drinks.txt), from any
// current directory.
#pragma once

#include <string>

// The module program to start: `requested` (from --module) when it is not
// empty; otherwise _ZANTOIN beside quamo, else the installed one under
// ../lib/zanto-in.  When neither is executable, the installed path is
// returned, so that the error names where the module belongs.
std::string module_program_path(const std::string& requested);

// The bundled catalogue (../share/zanto-in/drinks.txt from quamo's
// directory), or an empty text when it is not there.
std::string bundled_catalogue_path();

// The error for a run without a FIELD file: how to start, naming the
// bundled catalogue when it is there.
std::string no_field_message();

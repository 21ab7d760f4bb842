// The web kiosk's folder for its visitors' working directories:
// TMPDIR/quamo-serve.XXXXXX, with a visitor-N directory in it for each
// visit.  The server holds a lock on its folder (flock on the folder
// itself) for as long as it runs, and the kernel lets go of it however the
// server ends, so a starting server can tell the folders of servers that
// are gone (killed, say) from those of live ones and remove only the
// former.  A folder appears under its name already locked: it is made
// under a name the sweep passes over, locked, then renamed.
#pragma once

#include <string>

struct VisitorFolders {
    std::string path;   // the server's own folder
    int lock_fd = -1;   // that folder, opened and locked while the server runs
};

// Creates the server's folder in `parent` (only its user may enter it),
// locked.  1, or 0 with `error`.
int visitor_folders_create(const std::string& parent, VisitorFolders& folders, std::string& error);

// Removes the folders in `parent` that belong to this user and whose
// server has gone (no lock on them); a locked folder is never touched.
// Returns how many were removed.
int visitor_folders_sweep(const std::string& parent);

// Removes the server's own folder with what is left in it, then lets go
// of its lock.
void visitor_folders_remove(VisitorFolders& folders);

#pragma once
// A link to an external primary changes two files: the shared library takes the drawing's
// objects (the module commits that first), then the drawing is saved with its new record.
// A crash between the two would leave the objects in the shared file and the drawing with
// its embedded library. So orvidb records its intent beside the drawing before it starts
// ("<drawing>.link-pending", holding the shared file's absolute path) and removes the record
// once the drawing is saved. The next command that changes the drawing finds the record and
// completes the link: the copy into the shared file matches objects by key, so doing it a
// second time adds nothing twice. A command that only reads the drawing says so and leaves
// it.
#include <string>

namespace orvidb {

// Records that `drawing` is being linked to the shared library `external` (absolute paths).
// VerbError when the record cannot be written (nothing has changed then).
void recordPendingLink(const std::string& drawing, const std::string& external);
// Removes the record (no record: nothing to do).
void clearPendingLink(const std::string& drawing);
// Removes what killed runs left beside the drawing: temporaries of its saves and of its
// link record. REQUIRES: the drawing held for writing.
void clearStaleFiles(const std::string& drawing);
// The shared library of an interrupted link of `drawing`, or empty when there is none.
std::string pendingLink(const std::string& drawing);

}  // namespace orvidb

#pragma once
// The errors a verb reports to the user itself; main() turns them into the exit status.
#include <stdexcept>

namespace orvidb {

// A mistake of the user's that a verb detects itself (the message is shown as is; exit 1).
class VerbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Options of a verb that do not go together: nothing was opened or changed (exit status 2).
class UsageError : public VerbError {
 public:
  using VerbError::VerbError;
};

}  // namespace orvidb

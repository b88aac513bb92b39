#pragma once
// The verbs of orvidb. Each registers its subcommand on the application; a verb reports
// failures by throwing (OdError from the platform, VerbError for the user's mistakes) and
// prints its results to standard output.
#include <stdexcept>
#include <string>

#include <CLI/CLI.hpp>

namespace orvidb {

// A mistake of the user's that a verb detects itself (the message is shown as is).
class VerbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

void addDrawingVerbs(CLI::App& app);

}  // namespace orvidb

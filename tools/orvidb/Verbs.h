#pragma once
// The verbs of orvidb. Each registers its subcommand on the application; a verb reports
// failures by throwing (OdError from the platform, orvilib::Exception from the domain
// library, VerbError for the user's mistakes) and prints its results to standard output.
#include <stdexcept>
#include <string>

#include <CLI/CLI.hpp>

#include "od/DbDatabase.h"

namespace orvidb {

class Host;

// A mistake of the user's that a verb detects itself (the message is shown as is).
class VerbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// new, info (DrawingVerbs.cpp).
void addDrawingVerbs(CLI::App& app, Host& host);
// extract, tags (LibraryVerbs.cpp).
void addLibraryVerbs(CLI::App& app, Host& host);

// Opens a drawing file; VerbError when there is no such file, OdError when it is damaged.
OdDbDatabasePtr openDrawing(const std::string& file);
// Prints the drawing's library record and its primary library (LibraryVerbs.cpp).
void printLibraryRecord(OdDbDatabase* db);

}  // namespace orvidb

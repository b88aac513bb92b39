#pragma once
// The verbs of orvidb. Each registers its subcommand on the application; a verb reports
// failures by throwing (OdError from the platform, orvilib::Exception from the domain
// library, VerbError for the user's mistakes) and prints its results to standard output.
// A verb that changes a drawing saves it only after the change succeeded.
#include <CLI/CLI.hpp>
#include <stdexcept>
#include <string>

#include "od/DbDatabase.h"

namespace ol_db {
class DocumentLibraries;
}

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
// list, copy, link, import (DocLibVerbs.cpp).
void addDocLibVerbs(CLI::App& app, Host& host);

// Opens a drawing file under its absolute path (so that library paths recorded relative to
// it resolve); VerbError when there is no such file, OdError when it is damaged.
OdDbDatabasePtr openDrawing(const std::string& file);
// Writes the drawing back to its file (the SDK writes a temporary file and renames it).
void saveDrawing(OdDbDatabase* db);
// The drawing's library set (docLibs), made on first use.
ol_db::DocumentLibraries& librariesOf(OdDbDatabase* db);

}  // namespace orvidb

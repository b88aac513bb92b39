#pragma once
// Which library of a drawing's set an operation addresses.

namespace ol_db {

enum EDbType : int {
  kDbPrimary = 0,    // the drawing's own library (embedded or cached external)
  kDbSecondary = 1,  // the shared reference library
};

}  // namespace ol_db

#pragma once

// The answers and handlers of Library::merge and the transaction kinds of
// Library::copyAll. The merge rules are written down in docs/orvilib-merge.md.

#include <functional>

namespace orvilib {

class Object;

// What a conflict handler decides for one object.
enum EMergeResolution : int {
  kKeepTheirs = 0,  // the target keeps its own state (theirs)
  kTakeYours = 1,   // the cache's state wins: applied, restored or removed as the cache has it
};

// Asked for every conflict of a merge with (theirs, yours, base): theirs is the target's
// object (null: the target no longer has it), yours the cache's (null: you removed it),
// base the object as both started from (null: added on both sides under one key).
// The objects stay valid as long as the handler holds them. An exception thrown by the
// handler ends the merge: the target is rolled back and the exception passes on.
using ConflictHandler =
    std::function<EMergeResolution(Object* theirs, Object* yours, const Object* base)>;

// How Library::copyAll commits.
enum TransactionType : int {
  // Each object (with what it brings) commits on its own: a failure leaves the objects
  // copied before it in place and passes on.
  kTransactionPerObject = 0,
  // Everything in one transaction: a failure leaves the library as it was.
  kSingleTransaction = 1,
};

}  // namespace orvilib

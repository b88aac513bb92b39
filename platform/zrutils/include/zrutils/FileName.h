#pragma once
#include "od/OdString.h"
#include "zrutils/Export.h"

// Path helpers for paths stored relative to a drawing file. Both work on the text alone
// (std::filesystem's lexical operations, POSIX separators: a backslash is an ordinary file
// name character); they never look at the disk, so missing files and dangling links make no
// difference. The only outside state they read is the current directory, which stands in for
// a missing or relative base. Results are lexically normal: no "." or ".." elements, no
// doubled separators, no trailing separator except on the root "/".
namespace ut {

// The absolute form of `path`, taken relative to the folder of `baseFile`.
// - an empty `path` gives the empty text;
// - an absolute `path` is returned normalised, whatever `baseFile` is;
// - `baseFile` names a file: its folder is the base ("/d/a.dwg" gives "/d"); a `baseFile`
//   ending in a separator ("/d/") is itself the folder;
// - an empty or relative `baseFile` is resolved against the current directory first.
// ".." never climbs above the root ("/../x" gives "/x"). Gives the empty text when a
// relative path needs the current directory and that cannot be read (it was removed).
ZRUTILS_API OdString getAbsolutePath(const OdString& path, const OdString& baseFile);

class ZRUTILS_API FileName {
 public:
  // Puts into `out` the path of `target` relative to the folder of `baseFile`, e.g.
  // "../lib/x.orvilib"; a target in that folder gives its bare file name and the folder
  // itself gives ".". Relative inputs are resolved against the current directory first, so
  // that getAbsolutePath(out, baseFile) names `target` again.
  // Returns false and leaves `out` unchanged when there is no relative form: an empty
  // `baseFile` (an unnamed drawing has no folder to be relative to), an empty `target`, or a
  // relative input while the current directory cannot be read.
  static bool makeRelativePath(const OdString& baseFile, const OdString& target, OdString& out);
};

}  // namespace ut

#include "zrutils/FileName.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace ut {
namespace {

fs::path toPath(const OdString& s) { return fs::path(s.toUtf8()); }
OdString fromPath(const fs::path& p) { return OdString::fromUtf8(p.string()); }

// Normal form without a trailing separator ("/a/b/" and "/a/b/." both give "/a/b").
fs::path normal(const fs::path& p) {
  fs::path n = p.lexically_normal();
  if (!n.has_filename() && n.has_relative_path()) n = n.parent_path();
  return n;
}

// Absolute normal form; relative paths hang off the current directory. False when the
// current directory is gone (deleted or unreadable).
bool absoluteNormal(const fs::path& p, fs::path& out) {
  if (p.is_absolute()) {
    out = normal(p);
    return true;
  }
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  if (ec) return false;
  out = normal(cwd / p);
  return true;
}

// The folder a base file stands in: its parent, or the base itself when its text already
// names a folder ("/d/", "/d/.", "..").
bool folderOf(const OdString& baseFile, fs::path& out) {
  const fs::path n = toPath(baseFile).lexically_normal();
  const fs::path name = n.filename();
  const bool isFolder = name.empty() || name == "." || name == "..";
  return absoluteNormal(isFolder ? n : n.parent_path(), out);
}

}  // namespace

OdString getAbsolutePath(const OdString& path, const OdString& baseFile) {
  if (path.isEmpty()) return OdString();
  const fs::path p = toPath(path);
  if (p.is_absolute()) return fromPath(normal(p));
  fs::path folder;
  if (!folderOf(baseFile, folder)) return OdString();
  return fromPath(normal(folder / p));
}

bool FileName::makeRelativePath(const OdString& baseFile, const OdString& target, OdString& out) {
  if (baseFile.isEmpty() || target.isEmpty()) return false;
  fs::path folder;
  fs::path absTarget;
  if (!folderOf(baseFile, folder) || !absoluteNormal(toPath(target), absTarget)) return false;
  const fs::path rel = absTarget.lexically_relative(folder);
  if (rel.empty()) return false;
  out = fromPath(rel);
  return true;
}

}  // namespace ut

// copy: an object of the secondary library into the drawing's primary library, as the module
// copies on use (unless the primary holds it already).
#include <memory>
#include <string>

#include "Host.h"
#include "ObjectKinds.h"
#include "Report.h"
#include "Verbs.h"

namespace orvidb {
namespace {

struct CopyOptions {
  std::string file, type, key;
  bool json = false;
};

void runCopy(const CopyOptions& o, Host& host) {
  const ObjectKind& kind = objectKind(o.type);
  host.start();
  Drawing db = openDrawing(host, o.file, Access::kWrite);
  ol_db::DocumentLibraries& set = librariesOf(db.get());
  // Checked before copying, so a primary that the drawing records but cannot open is never written
  // to.
  requireUsablePrimary(set, o.file);
  const std::string what = std::string(kind.singular) + " \"" + o.key + "\"";
  Report out(o.json);
  out["type"] = kind.name;
  out["key"] = o.key;
  // Only a real copy falls through to the commit: already there reports and returns with nothing
  // committed, and not found throws with the kind's key form as a hint.
  switch (kind.copy(set, o.key)) {
    case CopyOutcome::kAlreadyThere:
      out.line("%s is in the primary library already: nothing copied", what.c_str());
      out["copied"] = false;
      out.finish();
      return;
    case CopyOutcome::kNotFound:
      throw notInLibraries(set, what, o.file, std::string(" (keys are ") + kind.keyForm + ")");
    case CopyOutcome::kCopied: break;
  }
  // Reached only after a copy; merged.tell adds what commitChange reports to the output before
  // finish.
  const MergedInto merged = commitChange(db);
  out.line("copied %s from the secondary library into the primary library", what.c_str());
  out["copied"] = true;
  merged.tell(out);
  out.finish();
}

}  // namespace

void addCopyVerb(CLI::App& app, Host& host) {
  // Shared by the options and the callback, so the parsed values outlive this function and reach
  // runCopy when the subcommand runs.
  auto o = std::make_shared<CopyOptions>();
  CLI::App* cp = app.add_subcommand(
      "copy",
      "Copy an object from the secondary library into the drawing's primary library (unless it is "
      "there "
      "already); keys: NAME, profiles NAME|SIZE or STANDARD|NAME|SIZE, sets NAMESPACE|NAME");
  cp->add_option("FILE", o->file, "Drawing file")->required();
  cp->add_option("TYPE", o->type, "One of: " + objectKindNames())->required();
  cp->add_option("KEY", o->key, "The object's key, as list prints it")->required();
  addJsonFlag(cp, o->json);
  cp->callback([o, &host] { runCopy(*o, host); });
}

}  // namespace orvidb

#pragma once
// The host side of orvidb: loads orvilib_db.tx through the SDK's dynamic linker, points the
// module's preferences at the support folder, installs the translation catalogue and the
// library reactor that reports library files it cannot open, and registers the building
// element entity classes (BuildingElements.h).
#include <chrono>
#include <memory>
#include <string>

class wxInitializer;

namespace orvidb {

class HostReactor;
class BuildingElementClasses;

struct HostOptions {
  std::string support;   // roamable root (holds Support/ and locale/); empty: beside orvidb
  std::string language;  // catalogue language ("de"); empty: untranslated texts
  double wait = 5.0;     // seconds to wait for a drawing or shared library another process holds
};

// Started by the verbs that need the module; stopped (module unloaded) when it goes.
class Host {
 public:
  explicit Host(const HostOptions& options);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Loads the module once, then registers the building elements that it does not. VerbError when
  // the support folder given does not exist; OdError when the module cannot be loaded.
  void start();
  // The roamable root in use.
  const std::string& supportRoot() const { return m_root; }
  // How long to wait for a file that another process holds (--wait).
  std::chrono::milliseconds lockWait() const;
  // The installed library reactor (null before start()).
  HostReactor* reactor() const { return m_reactor.get(); }

 private:
  const HostOptions& m_options;
  bool m_started = false;
  std::string m_root;
  std::unique_ptr<wxInitializer> m_wx;
  std::unique_ptr<HostReactor> m_reactor;
  std::unique_ptr<BuildingElementClasses> m_elements;
};

}  // namespace orvidb

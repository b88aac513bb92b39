#include "Host.h"

#include <wx/init.h>
#include <wx/translation.h>

#include <cstdio>
#include <filesystem>

#include "BuildingElements.h"
#include "HostReactor.h"
#include "Verbs.h"
#include "od/RxDynamicLinker.h"
#include "ol_db/DbPreferencesProvider.h"
#include "orvilib/LibraryManager.h"

namespace orvidb {

namespace fs = std::filesystem;

namespace {

// The build and install layout: bin/orvidb beside support/.
std::string defaultSupportRoot() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::string();
  return (exe.parent_path().parent_path() / "support").lexically_normal().string();
}

}  // namespace

Host::Host(const HostOptions& options) : m_options(options) {}

std::chrono::milliseconds Host::lockWait() const {
  return std::chrono::milliseconds(static_cast<long long>(m_options.wait * 1000.0));
}

void Host::start() {
  if (m_started) return;
  if (!m_options.support.empty()) {
    std::error_code ec;
    if (!fs::is_directory(m_options.support, ec))
      throw VerbError("no support folder " + m_options.support);
    m_root = fs::absolute(m_options.support, ec).lexically_normal().string();
  } else {
    m_root = defaultSupportRoot();
  }
  if (!m_options.language.empty()) {
    m_wx = std::make_unique<wxInitializer>();
    // Catalogues come with orvidb; a support folder of the user's may add its own.
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(
        wxString::FromUTF8(defaultSupportRoot() + "/locale"));
    if (m_root != defaultSupportRoot())
      wxFileTranslationsLoader::AddCatalogLookupPathPrefix(wxString::FromUTF8(m_root + "/locale"));
    auto* translations = new wxTranslations;
    translations->SetLanguage(wxString::FromUTF8(m_options.language));
    const bool found = translations->AddCatalog("orvilib_db");
    wxTranslations::Set(translations);
    if (!found && m_options.language != "en")
      std::fprintf(stderr, "orvidb: no catalogue for language '%s'; texts stay in English\n",
                   m_options.language.c_str());
  }
  // Built, the module sits beside orvidb in bin/; installed, in lib/ beside bin/.
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec)
    odrxDynamicLinker()->addSearchPath(
        OdString::fromUtf8((exe.parent_path().parent_path() / "lib").string()));
  odrxDynamicLinker()->loadModule(L"orvilib_db.tx");
  m_started = true;
  // Before any drawing is read, or its building elements would be read as proxies.
  m_elements = std::make_unique<BuildingElementClasses>();
  if (ol_db::DbPreferencesProvider* provider = ol_db::DbPreferencesProvider::getInstance())
    provider->setRoamableRootFolder(OdString::fromUtf8(m_root));
  // The module raises its notifications through the reactor the host installs.
  m_reactor = std::make_unique<HostReactor>();
  orvilib::LibraryManager::instance().setReactor(m_reactor.get());
  // A shared library file another process is merging into is waited for as long.
  orvilib::LibraryManager::instance().setBusyTimeout(lockWait());
}

Host::~Host() {
  m_reactor.reset();  // uninstalls itself
  m_elements.reset();
  if (m_started) odrxDynamicLinker()->unloadModule(L"orvilib_db");
  if (m_wx) wxTranslations::Set(nullptr);
}

}  // namespace orvidb

// A loadable module for the dynamic-linker tests. It registers "SdkTestModuleWidget", an
// OdDbObject filed through the drawing file, and reports its life through the environment
// variable SDK_TEST_MODULE_STATE (created, init, uninit) so the tests can see what ran.
#include <cstdlib>

#include "od/DbFiler.h"
#include "od/DbObject.h"
#include "od/RxModule.h"

namespace {
void report(const char* state) { ::setenv("SDK_TEST_MODULE_STATE", state, 1); }
}  // namespace

class SdkTestModuleWidget : public OdDbObject {
 public:
  ODRX_DECLARE_MEMBERS(SdkTestModuleWidget);
  OdResult dwgInFields(OdDbDwgFiler* filer) override {
    OdResult r = OdDbObject::dwgInFields(filer);
    if (r != eOk) return r;
    m_label = filer->rdString();
    m_count = filer->rdInt32();
    return eOk;
  }
  void dwgOutFields(OdDbDwgFiler* filer) const override {
    OdDbObject::dwgOutFields(filer);
    filer->wrString(m_label);
    filer->wrInt32(m_count);
  }

 protected:
  SdkTestModuleWidget() = default;

 private:
  OdString m_label{L"made in the module \u00e9\u4e2d"};
  OdInt32 m_count = 42;
};
ODRX_DEFINE_MEMBERS(SdkTestModuleWidget, OdDbObject)
OdRxObjectPtr SdkTestModuleWidget::pseudoConstructor() {
  return OdRxObjectImpl<SdkTestModuleWidget>::createObject();
}

class SdkTestModule : public OdRxModule {
 public:
  SdkTestModule() { report("created"); }
  void initApp() override {
    SdkTestModuleWidget::g_pDesc = newOdRxClass(L"SdkTestModuleWidget", OdDbObject::desc(),
                                                &SdkTestModuleWidget::pseudoConstructor);
    report("init");
  }
  void uninitApp() override {
    deleteOdRxClass(SdkTestModuleWidget::g_pDesc);
    SdkTestModuleWidget::g_pDesc = nullptr;
    report("uninit");
  }
};

#ifdef SDK_TEST_WRONG_API
ODRX_DEFINE_MODULE_OBJECT(SdkTestModule)
ODRX_DEFINE_API_VERSION(26, 8)
#else
ODRX_DEFINE_DYNAMIC_MODULE(SdkTestModule)
#endif

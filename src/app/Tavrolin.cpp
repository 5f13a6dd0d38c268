/*
 * Builds the single application object on its first request, frees and reports it when
 * initialization fails, and names the Oracle variant of the load options dialog.
 */
#include "app/Tavrolin.h"

#include "engine/session/RttiUtil.h"
#include "platform/ErrorReport.h"
#include "text/Exception.h"

TTavrolin& TTavrolin::Instance() {
  if (Exists()) {
    // A registered application of another class cannot serve as this one, so the request aborts.
    if (auto* App = dynamic_cast<TTavrolin*>(&TApp::Instance())) return *App;
    throw EAbort();
  }
  std::unique_ptr<TTavrolin> App(new TTavrolin());
  try {
    App->Initialize();
  } catch (const EAbort&) {
    App->Finalize();
    throw;
  } catch (const std::exception& E) {
    App->Finalize();
    App.reset();
    ShowErrorReport(E.what());
    throw EAbort();
  }
  // The unique_ptr guarded only the failure paths; release hands the object to its caller.
  return *App.release();
}

std::unique_ptr<TObject> TTavrolin::NewLoadOptionDlg() {
  return TRttiUtil::CreateObject(TRttiUtil::QualifiedName("OracleLoadOptionDlg"));
}

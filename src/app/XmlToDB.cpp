/*
 * Keeps one process-wide GUI entry callback and supplies this level's session object factory,
 * empty source type and options dialog.
 */
#include "app/XmlToDB.h"

#include "engine/session/RttiUtil.h"
#include "engine/session/XmlToDBSessionObjectFactory.h"
#include "text/Exception.h"

namespace {
// A function-local static is built on first use, so SetGuiEntry works even when called during
// static initialization.
TXmlToDB::TGuiEntry& GuiEntry() {
  static TXmlToDB::TGuiEntry E;
  return E;
}
}  // namespace

void TXmlToDB::SetGuiEntry(TGuiEntry Entry) { GuiEntry() = std::move(Entry); }
// An empty std::function converts to false, so this is true only after a callable entry was set.
bool TXmlToDB::HasGuiEntry() { return static_cast<bool>(GuiEntry()); }

void TXmlToDB::RunGui() {
  if (!GuiEntry()) throw Exception("The graphical interface is not built.");
  GuiEntry()(*this);
}

std::unique_ptr<TConvertSessionObjectFactory> TXmlToDB::CreateSessionObjectFactory() {
  return std::make_unique<TXmlToDBSessionObjectFactory>();
}

void TXmlToDB::InitSourceDBType() { FSourceDBType.clear(); }

std::unique_ptr<TObject> TXmlToDB::NewLoadOptionDlg() {
  return TRttiUtil::CreateObject(TRttiUtil::QualifiedName("LoadOptionDlg"));
}

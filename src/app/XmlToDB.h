#pragma once
// The XML-to-database level of the application object: no database source, the session object
// factory of XML imports, and the graphical application.
#include <functional>
#include <memory>
#include <string>

#include "app/DBConvertApp.h"

class TXmlToDB : public TDBConvertApp {
public:
  //! The graphical application's entry, installed by the GUI; RunGui calls it and returns when the
  //! main window closes. Without one, RunGui raises "The graphical interface is not built.".
  using TGuiEntry = std::function<void(TXmlToDB& App)>;
  static void SetGuiEntry(TGuiEntry Entry);
  static bool HasGuiEntry();

  std::string ConversionKey() const override { return "XmlToOra"; }
  void RunGui() override;
  std::unique_ptr<TConvertSessionObjectFactory> CreateSessionObjectFactory() override;
  //! The source type is empty: XML files are no database.
  void InitSourceDBType() override;
  //! The options dialog of the GUI, created by its registered name.
  virtual std::unique_ptr<TObject> NewLoadOptionDlg();

protected:
  TXmlToDB() = default;
};

#pragma once
// The product's application object. Instance creates it on first call; the program entry then
// calls Run, which frees it.
#include "app/XmlToDB.h"

class TTavrolin : public TXmlToDB {
public:
  //! Creates the instance on first call (then the registered one). A failure during construction
  //! shows the error report with its message and raises EAbort.
  static TTavrolin& Instance();
  std::unique_ptr<TObject> NewLoadOptionDlg() override;

protected:
  TTavrolin() = default;
};

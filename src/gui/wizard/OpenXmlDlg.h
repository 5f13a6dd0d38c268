#pragma once
// The XML source page ("Open an XML file"): the file, its element tree (or its text), the depth and
// the record-on element, and a preview of the first records as an import would read them.
#include "gui/wizard/WizardDlg.h"

class TOpenXmlDlg : public TWizardDlg {
  Q_OBJECT
public:
  explicit TOpenXmlDlg(QWidget* Parent = nullptr);
};

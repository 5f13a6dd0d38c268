#pragma once
// The target page of both wizards ("Target"): schema, table (with "New Table" and "Refresh Tables"),
// load type and update key, the switch that saves the statements to a SQL file with its file and
// encoding, and the field map grid with "Select All" and "Select None". The page only holds the
// controls; the destination and field map controllers bind them by name and give them behaviour.
#include "gui/wizard/WizardDlg.h"

class TSetTableDlg : public TWizardDlg {
  Q_OBJECT
public:
  explicit TSetTableDlg(QWidget* Parent = nullptr);
  std::string ClassName() const override { return "TSetTableDlg"; }
};

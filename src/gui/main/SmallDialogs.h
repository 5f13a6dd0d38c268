#pragma once
// The main window's small dialogs: "Select Convert Type" and the about box (the log viewer is in
// gui/common/LogViewDlg).
#include <QDialog>

class QButtonGroup;
class QGroupBox;

//! "Select Convert Type": where the single file comes from ("File" or "Url").
class TSelectSourceFileTypeDlg : public QDialog {
  Q_OBJECT
public:
  explicit TSelectSourceFileTypeDlg(QWidget* Parent = nullptr);
  //! "File" or "Url".
  QString SourceFrom() const;
  QGroupBox* FormatGroup() const { return FrgSourceFormat; }

private:
  QButtonGroup* FFrom;
  QGroupBox* FrgSourceFormat;
};

//! "About Tavrolin": icon, product name with the build's architecture, and the version.
class TAboutBox : public QDialog {
  Q_OBJECT
public:
  explicit TAboutBox(QWidget* Parent = nullptr);
  //! "Version %s.%s (Release %s Build %s)" of this build.
  static QString VersionText();
  static QString ProductText();
};

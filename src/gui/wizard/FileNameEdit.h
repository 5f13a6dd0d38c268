#pragma once
// A file or folder name edit with a browse button. The edit carries the control's name (edtDataFile),
// so pages and tests reach it as a QLineEdit; the browse button is "<name>Browse".
#include <QLineEdit>
#include <QWidget>

#include <functional>

class QKeyEvent;
class QToolButton;

class TFileNameEdit : public QWidget {
  Q_OBJECT
public:
  enum class TKind { fkOpenFile, fkSaveFile, fkFolder };

  //! Filter in the "Caption (*.a)|*.a|..." form of the session settings; DefaultExt without a dot.
  TFileNameEdit(const char* Name, TKind Kind, const QString& Filter = QString(), const QString& DefaultExt = QString(),
                QWidget* Parent = nullptr);

  QLineEdit* Edit() const { return FEdit; }
  QToolButton* BrowseButton() const { return FBrowse; }
  QString Text() const { return FEdit->text(); }
  void SetText(const QString& Text) { FEdit->setText(Text); }
  //! Only the browse button may change the name (the edit is read-only for typing).
  void SetChooseOnly(bool Value) { FEdit->setReadOnly(Value); }
  void SetFilter(const QString& Filter) { FFilter = Filter; }
  void SetDefaultExt(const QString& Ext) { FDefaultExt = Ext; }
  //! Whether Enter, after ending the editing, goes on to the dialog's default button (a dialog whose
  //! only field is the name); false (the default) keeps it in the edit.
  void SetEnterPassesOn(bool Value) { FEnterPassesOn = Value; }
  //! Replaces the file dialog (tests): answers the chosen name, empty for cancel.
  std::function<QString()> Chooser;

protected:
  //! Enter in the edit ends the editing (the page reads the name) and, unless SetEnterPassesOn,
  //! goes no further: it never reaches the dialog's default button.
  void keyPressEvent(QKeyEvent* Event) override;

private:
  void Browse();

  TKind FKind;
  QString FFilter;
  QString FDefaultExt;
  bool FEnterPassesOn = false;
  QLineEdit* FEdit;
  QToolButton* FBrowse;
};

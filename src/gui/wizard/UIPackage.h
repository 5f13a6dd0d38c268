#pragma once
// UI packages: the controls of one concern of a wizard page, looked up on a page by their object
// names and kept as references. A package never owns its controls (the page does, through Qt
// parents) and must not outlive the page it was bound to.
#include <QWidget>

#include <memory>
#include <string>

#include "text/Exception.h"
#include "text/Object.h"

class TConvertSessionObjectFactory;
class TConvertTypeOptions;

class TUIPackage : public TObject {
public:
  //! Looks the package's controls up on Form; the base binds nothing.
  virtual void Bind(QWidget* Form) { (void)Form; }
  //! Called once after creation by name, for packages made of other packages.
  virtual void Setup(TConvertSessionObjectFactory& Factory, const TConvertTypeOptions& Options) {
    (void)Factory;
    (void)Options;
  }

  //! The child of Form named Name, of type T; raises "Can not find 'Name' in 'FormName'" when Form
  //! has no such child.
  template <class T>
  static T* FindControl(QWidget* Form, const char* Name) {
    T* Control = Form ? Form->findChild<T*>(QString::fromLatin1(Name)) : nullptr;
    if (!Control)
      throw Exception(std::string("Can not find '") + Name + "' in '" +
                      (Form ? Form->objectName().toStdString() : std::string()) + "'");
    return Control;
  }
  //! The child of Form named Name, of type T, or null when the page has none (optional controls).
  template <class T>
  static T* FindOptional(QWidget* Form, const char* Name) {
    return Form ? Form->findChild<T*>(QString::fromLatin1(Name)) : nullptr;
  }
};

//! Base of every concrete package of one concern; registered as "UPartUIPackage.TPartUIPackage"
//! for the concerns a convert type leaves empty.
class TPartUIPackage : public TUIPackage {};

//! A source package; it carries the set type of its owner ("SetType1To1" by default).
class TSourceUIPackage : public TPartUIPackage {
public:
  virtual void SetSetType(const std::string& SetType) { FSetType = SetType; }
  const std::string& SetType() const { return FSetType; }

protected:
  std::string FSetType = "SetType1To1";
};

//! The packages of one convert type, owned here: source set, destination set, item map, field map,
//! preview, row selection, execute and miscellaneous. Made by name through the session object
//! factory, then filled by Setup.
class TConvertUIPackage : public TUIPackage {
public:
  TConvertUIPackage();
  ~TConvertUIPackage() override;

  //! Asks Factory for the packages of Options' convert type.
  void Setup(TConvertSessionObjectFactory& Factory, const TConvertTypeOptions& Options) override;
  //! Binds all eight to one form.
  void Bind(QWidget* Form) override;

  TUIPackage* SourceSetPackage() const { return FSourceSet.get(); }
  TUIPackage* DestSetPackage() const { return FDestSet.get(); }
  TUIPackage* ItemMapPackage() const { return FItemMap.get(); }
  TUIPackage* FieldMapPackage() const { return FFieldMap.get(); }
  TUIPackage* PreviewPackage() const { return FPreview.get(); }
  TUIPackage* RowsSelectPackage() const { return FRowsSelect.get(); }
  TUIPackage* ExecutePackage() const { return FExecute.get(); }
  TUIPackage* MiscPackage() const { return FMisc.get(); }

private:
  std::unique_ptr<TUIPackage> FSourceSet;
  std::unique_ptr<TUIPackage> FDestSet;
  std::unique_ptr<TUIPackage> FItemMap;
  std::unique_ptr<TUIPackage> FFieldMap;
  std::unique_ptr<TUIPackage> FPreview;
  std::unique_ptr<TUIPackage> FRowsSelect;
  std::unique_ptr<TUIPackage> FExecute;
  std::unique_ptr<TUIPackage> FMisc;
};

//! Obj as a T, taking ownership; raises "Class type <class> is not a <What>" when it is another class.
template <class T>
std::unique_ptr<T> ObjectAs(std::unique_ptr<TObject> Obj, const char* What) {
  if (!Obj) return nullptr;
  if (T* Typed = dynamic_cast<T*>(Obj.get())) {
    Obj.release();
    return std::unique_ptr<T>(Typed);
  }
  throw Exception("Class type " + Obj->ClassName() + " is not a " + What);
}

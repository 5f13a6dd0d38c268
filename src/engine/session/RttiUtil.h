#pragma once
// Registry of the classes that are created by name at run time (option classes named in the
// session object factory's tables, database-specific classes). A class is found by its
// unit-qualified name "U" + base + ".T" + base ("UXmlSourceOptions.TXmlSourceOptions"); lookup
// ignores letter case. Each subsystem registers its classes from one Register...Classes() function
// called at start-up, never from static initialisers.
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

#include "text/Exception.h"
#include "text/Object.h"

class TRttiUtil {
public:
  using TCreator = std::function<std::unique_ptr<TObject>()>;
  //! Creator of a class constructed with an owner (forms and other components).
  using TComponentCreator = std::function<std::unique_ptr<TObject>(TObject* Owner)>;

  //! "U" + BaseName + ".T" + BaseName.
  static std::string QualifiedName(const std::string& BaseName);

  //! Registers (or replaces) the creator of QualifiedName.
  static void RegisterClass(const std::string& QualifiedName, TCreator Creator);
  static void RegisterComponentClass(const std::string& QualifiedName, TComponentCreator Creator);
  //! Registers T under QualifiedName with its parameterless constructor.
  template <class T>
  static void RegisterClass(const std::string& QualifiedName) {
    RegisterClass(QualifiedName, [] { return std::unique_ptr<TObject>(std::make_unique<T>()); });
  }
  static bool IsRegistered(const std::string& QualifiedName);

  //! A new object of the class registered as QualifiedName. An unknown name is logged at error level
  //! on the "Global" logger as "Can not find class type: " + name and raised with the same text.
  static std::unique_ptr<TObject> CreateObject(const std::string& QualifiedName);
  //! The same for classes constructed with an owner; falls back to the plain creator.
  static std::unique_ptr<TObject> CreateComponent(const std::string& QualifiedName, TObject* Owner);

  //! CreateObject, checked to be a T: raises "Class type " + name + " is not a " + what T is called
  //! (TypeName) when it is not.
  template <class T>
  static std::unique_ptr<T> CreateAs(const std::string& QualifiedName, const std::string& TypeName = "") {
    std::unique_ptr<TObject> Obj = CreateObject(QualifiedName);
    if (T* Typed = dynamic_cast<T*>(Obj.get())) {
      Obj.release();
      return std::unique_ptr<T>(Typed);
    }
    throw Exception("Class type " + QualifiedName + " is not a " + (TypeName.empty() ? typeid(T).name() : TypeName));
  }
};

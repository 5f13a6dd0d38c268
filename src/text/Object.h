#pragma once
// Root of the classes that are created by name, described in logs by their class name, or owned
// through a base pointer (option objects, readers, writers, dialect objects).
#include <string>

class TObject {
public:
  virtual ~TObject() = default;
  //! The class name as declared in C++ ("TXmlReader"), for log and description texts.
  virtual std::string ClassName() const;
};

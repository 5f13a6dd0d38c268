/*
 * Gives each TObject its C++ class name by demangling the runtime type name of the object.
 */
#include "text/Object.h"
#include "text/TypeName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

std::string TypeName(const std::type_info& Type) {
  const char* Mangled = Type.name();
  int Status = 0;
  std::unique_ptr<char, void (*)(void*)> Demangled(abi::__cxa_demangle(Mangled, nullptr, nullptr, &Status),
                                                   std::free);
  // When demangling fails, the mangled name is returned rather than nothing.
  return (Status == 0 && Demangled) ? Demangled.get() : Mangled;
}

std::string TObject::ClassName() const {
  const std::string Name = TypeName(typeid(*this));
  const size_t P = Name.rfind("::");
  // Namespace qualifiers are cut, so ns::TXmlReader gives TXmlReader.
  return P == std::string::npos ? Name : Name.substr(P + 2);
}

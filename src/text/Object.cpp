#include "text/Object.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

std::string TObject::ClassName() const {
  const char* Mangled = typeid(*this).name();
  int Status = 0;
  std::unique_ptr<char, void (*)(void*)> Demangled(abi::__cxa_demangle(Mangled, nullptr, nullptr, &Status),
                                                   std::free);
  std::string Name = (Status == 0 && Demangled) ? Demangled.get() : Mangled;
  size_t P = Name.rfind("::");
  return P == std::string::npos ? Name : Name.substr(P + 2);
}

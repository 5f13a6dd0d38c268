#pragma once
// The readable name of a C++ type, for texts that say what was thrown or created.
#include <string>
#include <typeinfo>

//! The demangled name of Type ("std::runtime_error"); the raw name when it cannot be demangled.
std::string TypeName(const std::type_info& Type);

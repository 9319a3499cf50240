#pragma once

#if !defined(__APPLE__)
#include <dlfcn.h>

namespace quorvel::http {

// Points `into` at the entry point `name` of a library loaded by its runtime name (dlopen),
// or of a library it depends on; false when neither has it.
template <typename Function>
bool find_entry(void* library, const char* name, Function& into) {
  into = reinterpret_cast<Function>(dlsym(library, name));
  return into != nullptr;
}

}  // namespace quorvel::http
#endif

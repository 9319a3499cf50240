// Uses std::move_only_function on purpose, which LLVM's C++ library (Apple's) lacks: the
// libc++ build tree must refuse to compile this file (see CMakeLists.txt), which shows that
// the same slip in the program's own code fails that tree.
#include <functional>

#include "shell/runtime.hpp"

namespace shell {

bool post_twice(Runtime& runtime, std::move_only_function<void()> task) {
  return runtime.post(std::move(task)) && runtime.post([] {});
}

}  // namespace shell

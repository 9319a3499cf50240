#include "lib.hpp"

// The one place that chooses the window backend for the platform being built.
#if defined(__APPLE__)
#include "shell/cocoa_backend.hpp"
#else
#include "shell/gtk_backend.hpp"
#endif

int main(int argc, char** argv) {
#if defined(__APPLE__)
  quorvel::run(shell::make_cocoa_runtime(), argc, argv);
#else
  quorvel::run(shell::make_gtk_runtime(), argc, argv);
#endif
}

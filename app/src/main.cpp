#include "lib.hpp"
#include "shell/gtk_backend.hpp"

int main(int argc, char** argv) {
  quorvel::run(shell::make_gtk_runtime(), argc, argv);
}

#include "lib.hpp"

int main(int argc, char** argv) {
  quorvel::run(argc, argv);
}

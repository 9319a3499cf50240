#include "lib.hpp"

int main() { quorvel::run(); }

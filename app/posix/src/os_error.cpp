/*
 * Turns errno values into text; the prefixed form builds on the plain one, so 2 always ends "(os
 * error 2)".
 */
#include "posix/os_error.hpp"

#include <system_error>

namespace posix {

std::string os_error(int error_number) {
  return std::generic_category().message(error_number) + " (os error " +
         std::to_string(error_number) + ")";
}

std::string os_error(std::string_view what, int error_number) {
  return std::string(what) + ": " + os_error(error_number);
}

}  // namespace posix

#pragma once

#include <string>
#include <string_view>

namespace posix {

// "{description} (os error {number})": how a failed system call is reported.
std::string os_error(int error_number);

// "{what}: {description} (os error {number})"
std::string os_error(std::string_view what, int error_number);

}  // namespace posix

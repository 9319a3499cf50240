#pragma once

#include <nlohmann/json.hpp>

namespace shell {

// Insertion-ordered, so records keep the member order their producer chose.
using Json = nlohmann::ordered_json;

}  // namespace shell

// Peak memory of reading one service answer of 16 MB that holds 5.6 million empty arrays,
// the cheapest values to send and among the dearest to build. Prints the process's peak
// resident memory (VmHWM) before and after the answer is read, and the answer's outcome.
//
//   build/bench/service/answer_memory
#include <chrono>
#include <fstream>
#include <iostream>
#include <string>

#include "service/api.hpp"

namespace {

long peak_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  return -1;
}

}  // namespace

int main() {
  quorvel::http::Response response;
  response.status = 200;
  response.headers.push_back({"Content-Type", "application/json"});
  std::string& body = response.body;
  body = R"({"ok":true,"data":[[])";
  while (body.size() < 16'000'000) body += ",[]";
  body += "]}";
  const long before = peak_kib();
  const auto started = std::chrono::steady_clock::now();
  auto answer = quorvel::read_api_answer(response);
  const auto took = std::chrono::steady_clock::now() - started;
  const long after = peak_kib();
  std::cout << "answer of " << body.size() << " bytes: "
            << (answer ? "read" : "refused: " + answer.error()) << "\n"
            << "peak memory (VmHWM) before " << before << " kB, after " << after << " kB, in "
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
  return 0;
}

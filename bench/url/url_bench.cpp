// URLs per second over every input of the URL conformance data, next to a floor that
// only copies the bytes of the same inputs. Usage: url_bench [path/to/urltestdata.json]
#include <url/url.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace {

// The base is parsed while loading, so its cost stays out of the timed passes. It is empty when a
// test has no base or a null one.
struct Input {
  std::string text;
  std::optional<url::Url> base;
};

// A file that can't be opened gives an empty list, which main turns into an error message and exit
// status 1.
std::vector<Input> load_inputs(const char* path) {
  std::vector<Input> inputs;
  std::ifstream in(path);
  if (!in) return inputs;
  const nlohmann::json data = nlohmann::json::parse(in);
  for (const auto& test : data) {
    if (!test.is_object()) continue;
    Input input{test["input"].get<std::string>(), std::nullopt};
    if (test.contains("base") && test["base"].is_string()) {
      auto base = url::parse(test["base"].get<std::string>());
      // A test whose base doesn't parse is dropped whole, since parsing its input without the base
      // would time a different case.
      if (!base) continue;
      input.base = std::move(*base);
    }
    inputs.push_back(std::move(input));
  }
  return inputs;
}

using Clock = std::chrono::steady_clock;

// Runs `pass` (one pass over all inputs) for about `budget`, best of three rounds;
// returns inputs per second.
template <typename Pass>
double inputs_per_second(std::size_t inputs, Pass pass, std::chrono::milliseconds budget) {
  double best = 0;
  for (int round = 0; round < 3; ++round) {
    std::size_t passes = 0;
    const auto start = Clock::now();
    auto elapsed = Clock::duration::zero();
    // The clock is read only between passes, so a round makes at least one pass and may overrun
    // the budget. The rate therefore divides by the measured time: 1000 passes over 800 inputs in
    // 0.8 s give 1,000,000 per second.
    do {
      pass();
      ++passes;
      elapsed = Clock::now() - start;
    } while (elapsed < budget);
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const double rate = static_cast<double>(passes * inputs) / seconds;
    if (rate > best) best = rate;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : QUORVEL_URL_BENCH_DATA;
  const std::vector<Input> inputs = load_inputs(path);
  if (inputs.empty()) {
    std::fprintf(stderr, "no inputs in %s\n", path);
    return 1;
  }
  const std::chrono::milliseconds budget{700};
  // Volatile, so the compiler must keep every write to it and can't drop the results the loops
  // feed in.
  volatile std::size_t sink = 0;

  const double copy_rate = inputs_per_second(
      inputs.size(),
      [&] {
        for (const Input& input : inputs) {
          const std::string copy = input.text;
          sink = sink + copy.size();
        }
      },
      budget);
  const double parse_rate = inputs_per_second(
      inputs.size(),
      [&] {
        for (const Input& input : inputs) {
          const auto parsed = url::parse(input.text, input.base ? &*input.base : nullptr);
          // Inputs that fail to parse add 0 here but still count in the rate; a URL without a port
          // number adds 1.
          sink = sink + (parsed ? parsed->port_number().value_or(1) : 0);
        }
      },
      budget);
  const double href_rate = inputs_per_second(
      inputs.size(),
      [&] {
        for (const Input& input : inputs) {
          const auto parsed = url::parse(input.text, input.base ? &*input.base : nullptr);
          sink = sink + (parsed ? parsed->href().size() : 0);
        }
      },
      budget);

  // Rows of the table `make bench` prints: figure, program, floor, ratio, goal.
  for (auto [what, rate] : {std::pair{"parse", parse_rate}, std::pair{"parse + href", href_rate}}) {
    // The ratio is floor over program, so larger means slower: 50 million copies against 5 million
    // parses per second print 10.0×.
    std::printf(
        "| URL %s, %zu conformance inputs; floor: copying the bytes | %.0f URLs/s | "
        "%.0f URLs/s | %.1f× | — |\n",
        what, inputs.size(), rate, copy_rate, copy_rate / rate);
  }
  return 0;
}

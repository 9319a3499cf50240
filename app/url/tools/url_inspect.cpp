// url-inspect: parses one URL per input line ("input" or "input<TAB>base") and prints
// its components as one compact JSON object per line, or {"error":"..."}.
#include <url/url.hpp>

#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace {

using Json = nlohmann::ordered_json;

std::string dump(const Json& value) {
  // Indent -1 keeps the JSON on one line. The replace handler substitutes U+FFFD for invalid
  // UTF-8, where the default handler would throw.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string error_json(std::string_view message) {
  return dump(Json{{"error", message}});
}

std::string url_json(const url::Url& u) {
  return dump(Json{{"href", u.href()},
                   {"protocol", u.protocol()},
                   {"username", u.username()},
                   {"password", u.password()},
                   {"host", u.host()},
                   {"hostname", u.hostname()},
                   {"port", u.port()},
                   {"pathname", u.pathname()},
                   {"search", u.search()},
                   {"hash", u.hash()}});
}

std::string inspect(std::string_view line) {
  // Splits at the first tab only; later tabs stay in the base text.
  const std::size_t tab = line.find('\t');
  if (tab == std::string_view::npos) {
    auto parsed = url::parse(line);
    return parsed ? url_json(*parsed) : error_json(parsed.error());
  }
  // The base is parsed first, so a bad one is reported even when the input is an absolute URL that
  // could stand alone.
  auto base = url::parse(line.substr(tab + 1));
  if (!base) return error_json("invalid base: " + base.error());
  auto parsed = url::parse(line.substr(0, tab), &*base);
  return parsed ? url_json(*parsed) : error_json(parsed.error());
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    // getline removes only the '\n', so CRLF input would otherwise leave a '\r' in the URL or
    // base.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Empty lines are inspected too, which keeps output lines matched one to one with input lines.
    std::cout << inspect(line) << '\n';
  }
  return 0;
}

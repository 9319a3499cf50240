// url-inspect: parses one URL per input line ("input" or "input<TAB>base") and prints
// its components as one compact JSON object per line, or {"error":"..."}.
#include <url/url.hpp>

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>

namespace {

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (b < 0x20 || b == 0x7F) {
          char escaped[7];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
          out += escaped;
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

std::string error_json(std::string_view message) {
  std::string out = "{\"error\":";
  append_json_string(out, message);
  out.push_back('}');
  return out;
}

std::string url_json(const url::Url& u) {
  const std::pair<std::string_view, std::string> fields[] = {
      {"href", u.href()},         {"protocol", u.protocol()}, {"username", u.username()},
      {"password", u.password()}, {"host", u.host()},         {"hostname", u.hostname()},
      {"port", u.port()},         {"pathname", u.pathname()}, {"search", u.search()},
      {"hash", u.hash()},
  };
  std::string out = "{";
  for (const auto& [name, value] : fields) {
    if (out.size() > 1) out.push_back(',');
    append_json_string(out, name);
    out.push_back(':');
    append_json_string(out, value);
  }
  out.push_back('}');
  return out;
}

std::string inspect(std::string_view line) {
  const std::size_t tab = line.find('\t');
  if (tab == std::string_view::npos) {
    auto parsed = url::parse(line);
    return parsed ? url_json(*parsed) : error_json(parsed.error());
  }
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
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::cout << inspect(line) << '\n';
  }
  return 0;
}

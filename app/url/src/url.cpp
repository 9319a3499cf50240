// The URL serialiser and the getters of the URL API.
#include <url/url.hpp>

#include "schemes.hpp"

namespace url {

bool Url::is_special() const {
  return detail::is_special_scheme(scheme_);
}

std::string Url::href() const {
  std::string out = scheme_;
  out.push_back(':');
  if (host_) {
    out += "//";
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) out += ":" + password_;
      out.push_back('@');
    }
    out += host();
  } else if (!opaque_path_ && path_.size() > 1 && path_[0].empty()) {
    // Without it, "web+demo:/.//not-a-host/" would read back with a host.
    out += "/.";
  }
  out += pathname();
  if (query_) out += "?" + *query_;
  if (fragment_) out += "#" + *fragment_;
  return out;
}

std::string Url::protocol() const {
  return scheme_ + ":";
}

std::string Url::host() const {
  if (!host_) return {};
  if (!port_) return *host_;
  return *host_ + ":" + std::to_string(*port_);
}

std::string Url::port() const {
  return port_ ? std::to_string(*port_) : std::string{};
}

std::string Url::pathname() const {
  if (opaque_path_) return path_.empty() ? std::string{} : path_[0];
  std::string out;
  for (const std::string& segment : path_) {
    out.push_back('/');
    out += segment;
  }
  return out;
}

std::string Url::search() const {
  return query_ && !query_->empty() ? "?" + *query_ : std::string{};
}

std::string Url::hash() const {
  return fragment_ && !fragment_->empty() ? "#" + *fragment_ : std::string{};
}

std::string Url::origin() const {
  if (scheme_ == "blob") {
    // A blob URL has the origin of the URL it wraps, when that is an http(s) URL.
    auto inner = parse(pathname());
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  if (scheme_ == "ftp" || scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" ||
      scheme_ == "wss") {
    return scheme_ + "://" + host();
  }
  return "null";
}

}  // namespace url

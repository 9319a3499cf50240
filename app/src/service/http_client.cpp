#include "service/http_client.hpp"

#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>

#include "service/proxy.hpp"
#include "service/tls_library.hpp"
#include "shell/stop_token.hpp"
#include "url/url.hpp"

namespace quorvel::http {

namespace {

// A dead connection is noticed after 15 s of silence plus 3 unanswered probes 15 s apart.
constexpr long kKeepAliveIdleSeconds = 15;
constexpr long kKeepAliveIntervalSeconds = 15;
constexpr int kKeepAliveProbes = 3;
constexpr long kMaxRedirects = 10;  // followed in one chain; one more is an error

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// What one exchange has seen so far; the callbacks fill it in.
struct Transfer {
  CURL* easy = nullptr;
  std::size_t max_body_bytes = 0;
  bool read_error_bodies = true;
  Response response;
  bool saw_location = false;
  bool head_complete = false;  // the head of the answer the caller gets has arrived
  bool body_skipped = false;
  bool body_too_large = false;
};

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

std::string_view trim_blanks(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool is_token_char(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool valid_header(const Header& header) {
  if (header.name.empty() || !std::ranges::all_of(header.name, is_token_char)) return false;
  return std::ranges::none_of(header.value,
                              [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; });
}

// The address as error texts show it: scheme, host, path and query. User name, password
// and fragment are left out; a password must never reach the page.
std::string display_address(const url::Url& address) {
  std::string text = address.protocol();
  if (address.has_host()) text += "//" + address.host();
  return text + address.pathname() + address.search();
}

std::string display_address(std::string_view text) {
  auto parsed = url::parse(text);
  return parsed ? display_address(*parsed) : std::string(text);
}

std::string for_url(std::string_view phrase, std::string_view address) {
  return std::string(phrase) + " for url (" + std::string(address) + ")";
}

bool is_followed_redirect(long status, bool saw_location) {
  return saw_location && status >= 300 && status < 400 && status != 304;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    transfer.response.headers.clear();
    transfer.saw_location = false;
    transfer.head_complete = false;
    return length;
  }
  line = trim_blanks(line);
  if (line.empty()) {
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    transfer.response.status = static_cast<int>(status);
    transfer.head_complete = status >= 200 && !is_followed_redirect(status, transfer.saw_location);
    bool success = status >= 200 && status < 300;
    if (transfer.head_complete && !success && !transfer.read_error_bodies) {
      transfer.body_skipped = true;
      return 0;  // stops the exchange before the body is read
    }
    return length;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return length;
  Header header{std::string(line.substr(0, colon)),
                std::string(trim_blanks(line.substr(colon + 1)))};
  if (equals_ignoring_case(header.name, "location")) transfer.saw_location = true;
  transfer.response.headers.push_back(std::move(header));
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (transfer.response.body.size() + length > transfer.max_body_bytes) {
    transfer.body_too_large = true;
    return 0;
  }
  transfer.response.body.append(data, length);
  return length;
}

int on_socket(void*, curl_socket_t socket, curlsocktype) {
  // This libcurl has no option for the probe count, so it is set on the socket here.
  int probes = kKeepAliveProbes;
  setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
  return CURL_SOCKOPT_OK;
}

// libcurl calls this about once a second even while nothing arrives; a non-zero answer ends
// the exchange.
int on_progress(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const shell::StopToken*>(cancel)->stop_requested() ? 1 : 0;
}

HeaderList header_list(const Request& request) {
  curl_slist* list = nullptr;
  bool has_content_type = false;
  for (const auto& header : request.headers) {
    if (equals_ignoring_case(header.name, "content-type")) has_content_type = true;
    // "Name;" is how libcurl sends a header with an empty value.
    std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
    list = curl_slist_append(list, line.c_str());
  }
  // Keep libcurl from adding a form Content-Type or an Expect handshake of its own.
  if (!has_content_type) list = curl_slist_append(list, "Content-Type:");
  list = curl_slist_append(list, "Expect:");
  return HeaderList(list);
}

void set_method(CURL* easy, const Request& request) {
  const std::string& method = request.method;
  if (method == "POST") {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
  } else if (method == "GET" && !request.body) {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  if (request.body || method == "POST") {
    // The request outlives the exchange, and "" is static, so libcurl may keep the pointer.
    const char* body = request.body ? request.body->c_str() : "";
    std::size_t size = request.body ? request.body->size() : 0;
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body);
  }
}

CURLcode hand_over_anchors(CURL*, void* ssl_context, void* anchors) {
  static_cast<const TrustAnchors*>(anchors)->install(ssl_context);
  return CURLE_OK;
}

// The TLS context of every new connection gets the shared, already parsed store. Text is
// handed over only where the library needs it (a TLS library without context hooks, or an
// exchange through a proxy, which may be an HTTPS one): the library copies the text into
// every connection it makes, over 200 KB for the built-in list.
void set_trust(CURL* easy, const TrustAnchors& anchors, bool through_proxy) {
  curl_blob blob{const_cast<char*>(anchors.pem().data()), anchors.pem().size(), CURL_BLOB_NOCOPY};
  curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, const_cast<TrustAnchors*>(&anchors));
  if (curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, hand_over_anchors) != CURLE_OK)
    curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
  curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO, nullptr);
  curl_easy_setopt(easy, CURLOPT_PROXY_CAPATH, nullptr);
  if (through_proxy) curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO_BLOB, &blob);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
}

// One exchange with one address; redirects are followed by send(), one exchange each, so
// that every address gets the proxy of its own scheme and host.
void configure(CURL* easy, const std::string& address, std::string_view scheme,
               const Settings& settings, const TrustAnchors& anchors,
               std::chrono::milliseconds time_left) {
  curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // Set even when empty, which also keeps libcurl from reading the environment itself. The
  // exclusions are checked by libcurl against this exchange's host.
  ProxyChoice proxy = proxy_for(scheme);
  set_trust(easy, anchors, !proxy.proxy.empty());
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_PROXY, proxy.proxy.c_str());
  curl_easy_setopt(easy, CURLOPT_NOPROXY, proxy.no_proxy.c_str());
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPIDLE, kKeepAliveIdleSeconds);
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPINTVL, kKeepAliveIntervalSeconds);
  curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, on_socket);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::min(settings.connect_timeout, time_left).count()));
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(time_left.count()));
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(settings.max_body_bytes));
  // A name lookup runs on a thread of libcurl's that cannot be interrupted, and an exchange
  // that is stopped or runs out of time would otherwise wait for it to finish: up to half a
  // minute against a name server that does not answer, while the application's end waits
  // for the exchange. The thread is left to end by itself instead.
#if LIBCURL_VERSION_NUM >= 0x075700
  curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
#endif
}

std::string current_address(CURL* easy, const std::string& fallback) {
  char* effective = nullptr;
  curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
  return effective != nullptr ? display_address(effective) : fallback;
}

std::string failure_text(CURLcode code, const Transfer& transfer, const std::string& address) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return std::string(kBuilderError);
    case CURLE_OPERATION_TIMEDOUT:
      return for_url("operation timed out", address);
    case CURLE_FILESIZE_EXCEEDED:
      return std::string(kBodyError);
    default:
      break;
  }
  if (transfer.body_too_large || transfer.head_complete) return std::string(kBodyError);
  return for_url("error sending request", address);
}

// Sends one request to one address with a fresh connection and reads its answer.
std::expected<Response, std::string> exchange(const Request& request, const url::Url& address,
                                              const Settings& settings, const TrustAnchors& anchors,
                                              std::chrono::milliseconds time_left) {
  const std::string shown = display_address(address);
  if (settings.cancel.stop_requested())
    return std::unexpected(for_url("error sending request", shown));
  std::string target = address.href();
  target.resize(std::min(target.find('#'), target.size()));  // fragments are never sent
  Easy easy(curl_easy_init());
  if (!easy) return std::unexpected(std::string(kBuilderError));
  configure(easy.get(), target, address.scheme(), settings, anchors, time_left);
  HeaderList headers = header_list(request);
  curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
  set_method(easy.get(), request);

  Transfer transfer;
  transfer.easy = easy.get();
  transfer.max_body_bytes = settings.max_body_bytes;
  transfer.read_error_bodies = request.read_error_bodies;
  curl_easy_setopt(easy.get(), CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(easy.get(), CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &transfer);
  if (settings.cancel.stop_possible()) {
    curl_easy_setopt(easy.get(), CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(easy.get(), CURLOPT_XFERINFODATA,
                     const_cast<shell::StopToken*>(&settings.cancel));
    curl_easy_setopt(easy.get(), CURLOPT_NOPROGRESS, 0L);
  }

  CURLcode code = curl_easy_perform(easy.get());
  if (code == CURLE_OK) return std::move(transfer.response);
  if (code == CURLE_WRITE_ERROR && transfer.body_skipped) {
    transfer.response.body.clear();
    return std::move(transfer.response);
  }
  return std::unexpected(failure_text(code, transfer, current_address(easy.get(), shown)));
}

// The request that follows a redirect: 303, and 301 or 302 after a POST, turn into a GET
// without a body; 307 and 308 repeat the request as it was. Credentials stay with the
// origin they were given for.
void redirect_request(Request& request, int status, bool same_origin) {
  bool to_get = (status == 303 && request.method != "HEAD") ||
                ((status == 301 || status == 302) && request.method == "POST");
  if (to_get) {
    request.method = "GET";
    request.body.reset();
    std::erase_if(request.headers, [](const Header& header) {
      return equals_ignoring_case(header.name, "content-type") ||
             equals_ignoring_case(header.name, "content-length");
    });
  }
  if (!same_origin) {
    std::erase_if(request.headers, [](const Header& header) {
      return equals_ignoring_case(header.name, "authorization") ||
             equals_ignoring_case(header.name, "cookie") ||
             equals_ignoring_case(header.name, "proxy-authorization");
    });
  }
}

// A redirect that would carry the request where it must not go: from https to plain http
// (everything, the body and the address's query included, would travel in clear), or a
// 307/308, which repeats the body, to another origin than the one it was meant for. Such
// a redirect is not followed at all: the call fails with the reason, naming the address
// that answered with it.
std::optional<std::string> refused_redirect(const Request& hop, int status, const url::Url& from,
                                            const url::Url& to, const std::string& first_origin) {
  if (from.scheme() == "https" && to.scheme() != "https")
    return for_url("redirect from https to http refused", display_address(from));
  bool repeats_body = hop.body && (status == 307 || status == 308);
  if (repeats_body && to.origin() != first_origin)
    return for_url("redirect of the request body to another origin refused", display_address(from));
  return std::nullopt;
}

}  // namespace

std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& header : headers) {
    if (equals_ignoring_case(header.name, name)) return header.value;
  }
  return std::nullopt;
}

std::expected<Response, std::string> send(const Request& request, const Settings& settings) {
  auto parsed = url::parse(request.url);
  if (!parsed) return std::unexpected(std::string(kBuilderError));
  if (parsed->scheme() != "http" && parsed->scheme() != "https")
    return std::unexpected(for_url(kBuilderError, display_address(*parsed)));
  if (!std::ranges::all_of(request.headers, valid_header))
    return std::unexpected(std::string(kBuilderError));

  // Held until the last exchange ends: the TLS contexts of its connections point into it.
  const auto anchors = settings.trust_anchors ? settings.trust_anchors : TrustAnchors::builtin();
  // A libcurl on another TLS library than the program's OpenSSL is refused before any use.
  if (const auto& ready = curl_ready(); !ready) return std::unexpected(ready.error());

  const auto deadline = std::chrono::steady_clock::now() + settings.total_timeout;
  const std::string first_origin = parsed->origin();
  Request hop = request;
  url::Url address = std::move(*parsed);
  for (long redirects = 0;; ++redirects) {
    auto time_left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (time_left.count() <= 0)
      return std::unexpected(for_url("operation timed out", display_address(address)));
    auto response = exchange(hop, address, settings, *anchors, time_left);
    if (!response) return response;
    auto location = response->header("location");
    if (!location || !is_followed_redirect(response->status, true)) return response;
    // Relative to the address that answered; only http and https are followed.
    auto next = url::parse(*location, &address);
    if (redirects == kMaxRedirects || !next ||
        (next->scheme() != "http" && next->scheme() != "https"))
      return std::unexpected(for_url("error following redirect", display_address(address)));
    if (auto refused = refused_redirect(hop, response->status, address, *next, first_origin))
      return std::unexpected(*refused);
    redirect_request(hop, response->status, first_origin == next->origin());
    address = std::move(*next);
  }
}

std::string_view reason_phrase(int status) {
  static constexpr std::pair<int, std::string_view> kPhrases[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {103, "Early Hints"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  auto found = std::ranges::find(kPhrases, status, &std::pair<int, std::string_view>::first);
  return found != std::end(kPhrases) ? found->second : std::string_view{};
}

}  // namespace quorvel::http

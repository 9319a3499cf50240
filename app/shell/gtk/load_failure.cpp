#include "load_failure.hpp"

#include <string_view>

namespace shell::gtk {

namespace {

bool is_web_page(const char* uri) {
  if (uri == nullptr) return false;
  std::string_view text(uri);
  return text.starts_with("http://") || text.starts_with("https://");
}

// The load was stopped or replaced on purpose: by a new navigation, a download or a
// policy decision. Nothing went wrong that the user needs to hear about. The engine reports
// those as its own cancellation; a cancellation from the I/O layer is not one of them but
// the network layer giving the load up by itself (seen when a connection the load waited for
// failed its certificate check), and the engine treats it as a failure too.
bool replaced_on_purpose(const GError* error) {
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return true;
  return error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR ||
         error->domain == WEBKIT_DOWNLOAD_ERROR;
}

LoadFailure io_failure(int code) {
  switch (code) {
    case G_IO_ERROR_CONNECTION_REFUSED:
      return LoadFailure::refused;
    case G_IO_ERROR_TIMED_OUT:
      return LoadFailure::timed_out;
    case G_IO_ERROR_CONNECTION_CLOSED:
    case G_IO_ERROR_NOT_CONNECTED:
      return LoadFailure::reset;
    case G_IO_ERROR_HOST_NOT_FOUND:
      return LoadFailure::unresolved;
    default:
      return LoadFailure::network;
  }
}

}  // namespace

std::optional<LoadFailure> classify_load_failure(const char* uri, const GError* error,
                                                 bool network_available, bool certificate_failed) {
  if (!is_web_page(uri) || error == nullptr) return std::nullopt;
  // A load whose certificate was refused failed for that reason, whatever the network layer
  // reports afterwards: it may hand back a cancelled handshake instead of the TLS error.
  if (certificate_failed) return LoadFailure::certificate;
  if (replaced_on_purpose(error)) return std::nullopt;
  if (g_error_matches(error, G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE))
    return LoadFailure::certificate;
  LoadFailure reason = LoadFailure::network;
  if (error->domain == G_RESOLVER_ERROR) reason = LoadFailure::unresolved;
  if (error->domain == G_IO_ERROR) reason = io_failure(error->code);
  // Without a network the address cannot be found and nothing can be reached; a refused or
  // timed-out connection did reach something and says more.
  if (!network_available && (reason == LoadFailure::unresolved || reason == LoadFailure::network))
    return LoadFailure::offline;
  return reason;
}

}  // namespace shell::gtk

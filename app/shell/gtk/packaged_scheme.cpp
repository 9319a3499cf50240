#include "packaged_scheme.hpp"

#include "gobject_ptr.hpp"
#include "shell/start_trace.hpp"

namespace shell::gtk {

namespace {

GObjectPtr<GInputStream> body_stream(const std::string& body) {
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  return stream;
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& host = *static_cast<RuntimeHost*>(data);
  trace_start("packaged file asked");
  auto answer = host.serve_packaged(webkit_uri_scheme_request_get_uri(request));
  auto stream = body_stream(answer.body);
  auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.body.size())));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
  // The content type goes into the header map as well: the response's own MIME type is not
  // shown to the page's fetch() otherwise.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
  soup_message_headers_append(headers, "Access-Control-Allow-Origin",
                              host.config().packaged_origin.origin().c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
  trace_start("packaged file served");
}

}  // namespace

void register_packaged_scheme(WebKitWebContext* context, RuntimeHost& host) {
  const std::string& scheme = host.config().packaged_origin.scheme;
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, &host, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Display-isolated rather than local: both keep other schemes' pages out, but a local
  // scheme's pages may also show file: addresses, and this page holds the bridge.
  webkit_security_manager_register_uri_scheme_as_display_isolated(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace shell::gtk

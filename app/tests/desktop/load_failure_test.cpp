// Which failed loads the window answers with its unreachable page, and for which reason. The
// page itself in a real web view is covered end to end.
#include "load_failure.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace shell::gtk {
namespace {

using ErrorPtr = std::unique_ptr<GError, decltype(&g_error_free)>;

// The message is the same for each error, so the tests can tell cases apart by domain and code
// alone. The returned pointer owns the GError and frees it with g_error_free, so callers pass
// get() and must keep the pointer alive during the call.
ErrorPtr error(GQuark domain, int code) {
  return ErrorPtr(g_error_new_literal(domain, code, "failed"), g_error_free);
}

// Each row is classified with the online flag true and then false. Refused, timed out, reset and
// certificate failures keep their reason either way, while the others become offline:
// G_IO_ERROR_HOST_NOT_FOUND gives unresolved with true and offline with false.
TEST(LoadFailureKind, WebPagesGetThePageWithTheirReason) {
  struct Case {
    GQuark domain;
    int code;
    LoadFailure online, offline;
  } cases[] = {
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, LoadFailure::refused, LoadFailure::refused},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, LoadFailure::timed_out, LoadFailure::timed_out},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, LoadFailure::reset, LoadFailure::reset},
      {G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND, LoadFailure::unresolved, LoadFailure::offline},
      {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, LoadFailure::network, LoadFailure::offline},
      // The network layer gave the load up by itself: no deliberate stop looks like this.
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, LoadFailure::network, LoadFailure::offline},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, LoadFailure::unresolved, LoadFailure::offline},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, LoadFailure::network,
       LoadFailure::offline},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED, LoadFailure::network,
       LoadFailure::offline},
      {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, LoadFailure::certificate,
       LoadFailure::certificate},
      {G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, LoadFailure::network, LoadFailure::offline},
  };
  for (const auto& c : cases) {
    auto failed = error(c.domain, c.code);
    // Error codes are numbered separately in each domain, so a failure message needs the domain's
    // name beside the number to identify the row.
    SCOPED_TRACE(g_quark_to_string(c.domain) + std::string(" ") + std::to_string(c.code));
    // Both web schemes must give the same answer, and a loopback address gets no exception from
    // the offline reason.
    for (const char* uri : {"http://127.0.0.1:9/", "https://app.quorvel.test/desk?x=1"}) {
      EXPECT_EQ(classify_load_failure(uri, failed.get(), true), c.online) << uri;
      EXPECT_EQ(classify_load_failure(uri, failed.get(), false), c.offline) << uri;
    }
  }
}

TEST(LoadFailureKind, LoadsStoppedOnPurposeAndOtherAddressesGetNothing) {
  // The domain has to travel with the code, because the same number can mean something else in
  // another domain.
  const std::pair<GQuark, int> on_purpose[] = {
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE},
      // Refused by the engine's own rules: loading it again would never help.
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI},
      {WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD},
      {WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER},
  };
  for (const auto& [domain, code] : on_purpose) {
    auto failed = error(domain, code);
    EXPECT_EQ(classify_load_failure("https://app.quorvel.test/", failed.get(), true), std::nullopt)
        << g_quark_to_string(domain) << " " << code;
  }
  // This error does get a page on a web address in the test above, so a nullopt below can only
  // come from the address.
  auto refused = error(G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED);
  for (const char* uri : {"quorvel-page://localhost/index.html", "file:///tmp/x.html",
                          "about:blank", "httpx://host/", ""}) {
    EXPECT_EQ(classify_load_failure(uri, refused.get(), true), std::nullopt) << uri;
  }
  // A null address and a null error are each tried with the other argument valid, so neither check
  // can hide behind the other.
  EXPECT_EQ(classify_load_failure(nullptr, refused.get(), true), std::nullopt);
  EXPECT_EQ(classify_load_failure("https://app.quorvel.test/", nullptr, true), std::nullopt);
}

// The certificate was refused first; the failure the engine reports afterwards, a cancelled
// handshake among them, is that refusal, on web pages only.
TEST(LoadFailureKind, ARefusedCertificateDecidesTheReasonWhateverTheErrorSaysAfterwards) {
  // Without the fourth argument these errors end differently: online, the tests above expect
  // certificate, network, no page and reset, in this order. With it set, all four must give
  // certificate.
  const std::pair<GQuark, int> reported[] = {
      {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE},
      {G_IO_ERROR, G_IO_ERROR_CANCELLED},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED},
  };
  for (const auto& [domain, code] : reported) {
    auto failed = error(domain, code);
    // Being offline must not take over either: G_IO_ERROR_CANCELLED would otherwise turn into
    // offline when the flag is false.
    for (bool online : {true, false}) {
      EXPECT_EQ(classify_load_failure("https://app.quorvel.test/", failed.get(), online, true),
                LoadFailure::certificate)
          << g_quark_to_string(domain) << " " << code;
    }
    // The address still decides first, so even a bad certificate with the flag set gives nothing
    // here.
    EXPECT_EQ(
        classify_load_failure("quorvel-page://localhost/index.html", failed.get(), true, true),
        std::nullopt);
  }
}

}  // namespace
}  // namespace shell::gtk

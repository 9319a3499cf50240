#include "idna.hpp"

#include <unicode/uidna.h>

#include <memory>

#include "code_points.hpp"
#include "errors.hpp"

namespace url::detail {
namespace {

struct UidnaDeleter {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};
using UidnaPtr = std::unique_ptr<UIDNA, UidnaDeleter>;

// Errors that only matter to strict (registration-time) checks: hyphens in odd
// places, empty labels and DNS lengths. Browsers accept such names.
constexpr std::uint32_t kIgnoredErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

constexpr std::size_t kMaxDomainBytes = 1 << 24;

bool is_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

UidnaPtr open_uts46() {
  UErrorCode status = U_ZERO_ERROR;
  const std::uint32_t options = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE;
  UidnaPtr idna{uidna_openUTS46(options, &status)};
  if (U_FAILURE(status)) return nullptr;
  return idna;
}

// One ToASCII run into `out`; false when ICU itself fails (not a domain error).
bool run_to_ascii(const UIDNA& idna, std::string_view domain, std::string& out,
                  std::uint32_t& errors) {
  const auto length = static_cast<std::int32_t>(domain.size());
  for (int attempt = 0; attempt < 2; ++attempt) {
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t written =
        uidna_nameToASCII_UTF8(&idna, domain.data(), length, out.data(),
                               static_cast<std::int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<std::size_t>(written));
      continue;
    }
    if (U_FAILURE(status)) return false;
    out.resize(static_cast<std::size_t>(written));
    errors = info.errors;
    return true;
  }
  return false;
}

}  // namespace

std::expected<std::string, std::string> domain_to_ascii(std::string_view domain) {
  // An ASCII name is only lower-cased, as browsers do: an "xn--" label that is not
  // valid Punycode passes through unchecked rather than failing the whole URL.
  if (is_ascii(domain)) {
    std::string lowered(domain);
    for (char& c : lowered) c = to_ascii_lower(c);
    if (lowered.empty()) return std::unexpected(std::string(kInvalidIdna));
    return lowered;
  }
  // ICU counts in 32-bit lengths; no real host name comes near that.
  if (domain.size() > kMaxDomainBytes) return std::unexpected(std::string(kInvalidIdna));
  const UidnaPtr idna = open_uts46();
  if (!idna) return std::unexpected(std::string(kInvalidIdna));

  std::string out(domain.size() * 2 + 16, '\0');
  std::uint32_t errors = 0;
  if (!run_to_ascii(*idna, domain, out, errors)) return std::unexpected(std::string(kInvalidIdna));
  if ((errors & ~kIgnoredErrors) != 0 || out.empty()) {
    return std::unexpected(std::string(kInvalidIdna));
  }
  return out;
}

}  // namespace url::detail

// A desktop API answer as any server may send it: the status, a Content-Type and the body
// decide between the envelope's payload and a rejection text "{status}:{code}:{message}".
#include "fuzz_check.hpp"
#include "service/api.hpp"

// The input is two bytes of status, one byte choosing the Content-Type, then the body.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  static constexpr std::string_view kTypes[] = {"application/json", "text/html; charset=utf-8",
                                                "text/plain", ""};
  quorvel::http::Response response;
  response.status = 100 + (data[0] << 8 | data[1]) % 500;
  if (auto type = kTypes[data[2] % std::size(kTypes)]; !type.empty())
    response.headers.push_back({"Content-Type", std::string(type)});
  response.body.assign(fuzz::text_of(data + 3, size - 3));
  auto answer = quorvel::read_api_answer(response);
  if (answer) {
    // The page receives the payload as JSON text.
    (void)answer->dump(-1, ' ', false, shell::Json::error_handler_t::strict);
    return 0;
  }
  const std::string prefix = std::to_string(response.status) + ":";
  fuzz::check(answer.error().starts_with(prefix), "a rejection starts with the status",
              answer.error());
  return 0;
}

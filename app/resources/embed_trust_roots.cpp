// Build tool: compresses the PEM bundle of root certificates the HTTP client trusts with
// Brotli and writes a C++ source holding it, with its size, for service/trust_roots.cpp.
// Compressed, the bundle is a little over half its size in the program.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "compressed_source.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: embed-trust-roots <bundle.pem> <output.cpp>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string pem((std::istreambuf_iterator<char>(in)), {});
  if (!in || pem.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
    std::fprintf(stderr, "embed-trust-roots: %s holds no certificate\n", argv[1]);
    return 1;
  }
  const std::string temporary = std::string(argv[2]) + ".tmp";
  std::FILE* out = std::fopen(temporary.c_str(), "w");
  if (out == nullptr) {
    std::perror(temporary.c_str());
    return 1;
  }
  std::fprintf(out, "// Generated from %s; do not edit.\n", argv[1]);
  std::fprintf(out, "#include \"service/trust_roots_data.hpp\"\n\nnamespace quorvel::http {\n\n");
  quorvel::resources::write_bytes("kData", quorvel::resources::compress(pem, "embed-trust-roots"),
                                  out);
  std::fprintf(out, "\nconst CompressedTrustRoots kCompressedTrustRoots{kData, %zu};\n",
               pem.size());
  std::fprintf(out, "\n}  // namespace quorvel::http\n");
  if (std::fclose(out) != 0 || std::rename(temporary.c_str(), argv[2]) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}

# Writes a C++ source holding a PEM bundle of root certificates (run with cmake -P).
#   -DINPUT=<bundle.pem> -DOUTPUT=<file.cpp>
file(READ "${INPUT}" pem)
string(FIND "${pem}" "-----BEGIN CERTIFICATE-----" first)
if(first EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds no certificate")
endif()
string(FIND "${pem}" ")pem\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter")
endif()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; do not edit.\n"
  "#include \"service/trust_roots.hpp\"\n\n"
  "namespace quorvel::http {\n\n"
  "namespace {\n"
  "constexpr char kRoots[] = R\"pem(${pem})pem\";\n"
  "}  // namespace\n\n"
  "std::string_view builtin_trust_roots() { return {kRoots, sizeof kRoots - 1}; }\n\n"
  "}  // namespace quorvel::http\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")

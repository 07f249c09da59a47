# Writes the PEM text of every *.crt in ROOTS_DIR (sorted) into OUTPUT as one C++ string.
file(GLOB certificates "${ROOTS_DIR}/*.crt")
list(SORT certificates)
set(pem "")
foreach(certificate IN LISTS certificates)
  file(READ "${certificate}" content)
  string(APPEND pem "${content}\n")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from ${ROOTS_DIR} at build time.
#include \"web/root_certificates.h\"

namespace sornel::web {

std::string_view root_certificates() {
  static constexpr char pem[] = R\"pem(${pem})pem\";
  return {pem, sizeof pem - 1};
}

}  // namespace sornel::web
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")

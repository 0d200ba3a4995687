# Writes a C++ source and header that hold the bytes of a file, for a build step:
#   cmake -DINPUT=file -DSOURCE=out.cpp -DHEADER=out.h -DNAMESPACE=ns -DSYMBOL=name -P embed_file.cmake
# The header declares ns::name (the bytes) and ns::nameSize. Each output is replaced only
# when its content changes, so nothing downstream rebuilds for an unchanged input.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")

file(WRITE "${SOURCE}.tmp"
  "// Generated from ${INPUT} at build time.\n"
  "#include \"${HEADER_NAME}\"\n\n"
  "namespace ${NAMESPACE}\n{\n"
  "static const unsigned char ${SYMBOL}_bytes[] = {\n${bytes}0};\n"
  "const char* const ${SYMBOL} = reinterpret_cast<const char*> (${SYMBOL}_bytes);\n"
  "const int ${SYMBOL}Size = ${size};\n"
  "} // namespace ${NAMESPACE}\n")
file(WRITE "${HEADER}.tmp"
  "// Generated at build time: the bytes of ${INPUT}.\n"
  "#pragma once\n\n"
  "namespace ${NAMESPACE}\n{\n"
  "extern const char* const ${SYMBOL};\n"
  "extern const int ${SYMBOL}Size;\n"
  "} // namespace ${NAMESPACE}\n")
foreach(output IN ITEMS "${SOURCE}" "${HEADER}")
  file(COPY_FILE "${output}.tmp" "${output}" ONLY_IF_DIFFERENT)
  file(REMOVE "${output}.tmp")
endforeach()

# Turns a binary file into a C++ source that defines
# `extern const unsigned char NAME[]` and `extern const size_t NAMESize`,
# after checking the file against the SHA-256 it must have. Run as a script:
#   cmake -DNAME=kModel -DINPUT=model.tflite -DSHA256=<hex> -DOUTPUT=kModel.cpp -P EmbedBinary.cmake
file(SHA256 "${INPUT}" actual)
if(NOT actual STREQUAL SHA256)
  message(FATAL_ERROR "${INPUT} has SHA-256 ${actual}, expected ${SHA256}")
endif()
file(READ "${INPUT}" hex HEX)
file(SIZE "${INPUT}" size)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; do not edit.\n#include <cstddef>\n"
  "namespace embedded {\nextern const unsigned char ${NAME}[];\nextern const size_t ${NAME}Size;\n"
  "const unsigned char ${NAME}[] = {\n${bytes}};\nconst size_t ${NAME}Size = ${size};\n}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")

# Turns one text file into a C++ source that defines `extern const char NAME[]`
# holding the file's bytes and a terminating NUL. Run as a script:
#   cmake -DNAME=kMaskFS -DINPUT=mask_fs.glsl -DOUTPUT=kMaskFS.cpp -P EmbedText.cmake
file(READ "${INPUT}" hex HEX)
# Character literals, so bytes above 127 (UTF-8 text) fit a char.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
# Break the initialiser into lines so compilers and diff tools stay happy.
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; do not edit.\n"
  "namespace shaders {\nextern const char ${NAME}[];\nconst char ${NAME}[] = {\n${bytes}'\\0'};\n}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")

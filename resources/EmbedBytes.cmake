# Writes a C++ source that holds the bytes of IN as the array SYMBOL (with SYMBOL + "Size").
# cmake -DIN=<file> -DOUT=<file.cpp> -DSYMBOL=<name> -P EmbedBytes.cmake
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" n)
math(EXPR size "${n} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" body "${body}")
file(WRITE ${OUT}
  "// Generated from ${IN}; do not edit.\n#include <cstddef>\n"
  "extern const unsigned char ${SYMBOL}[] = {\n${body}0};\n"
  "extern const size_t ${SYMBOL}Size = ${size};\n")

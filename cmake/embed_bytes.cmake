# Writes the bytes of one file as a comma-separated list of C integers, to be #included
# inside an array initialiser, so a small binary file (a PNG) is compiled into the program.
# Usage: cmake -DINPUT=<file> -DOUTPUT=<file.inc> -P embed_bytes.cmake
cmake_minimum_required(VERSION 3.25)
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen to a line keeps compiler diagnostics and diffs readable.
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp" "${bytes}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")

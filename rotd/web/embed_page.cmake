# Writes OUT, a C++ file defining rotd::web::page_html() as the bytes of IN, so that the page
# travels inside the daemon's binary. Run at build time whenever the page changes.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.tmp" "// Written by embed_page.cmake from page.html: do not edit.\n#include \"rotd/web/page.h\"\n\nnamespace rotd::web {\nnamespace {\nconstexpr unsigned char bytes[${size} + 1] = {\n${bytes}0};\n}  // namespace\n\nstd::string_view page_html() { return {reinterpret_cast<const char*>(bytes), ${size}}; }\n\n}  // namespace rotd::web\n")
file(RENAME "${OUT}.tmp" "${OUT}")

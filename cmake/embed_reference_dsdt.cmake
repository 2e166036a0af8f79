# cmake -DINPUT=reference.aml -DOUTPUT=reference_dsdt.cpp -P embed_reference_dsdt.cmake
# Writes the AML image as the body of sim::ReferenceDsdt().
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT}
  "// Generated from boards/acpi/reference.asl by iasl; do not edit.\n"
  "#include \"sim/components/acpi_setup_board.h\"\n\n"
  "const std::vector<uint8_t> &sim::ReferenceDsdt() {\n"
  "  static const std::vector<uint8_t> Image = {${bytes}};\n"
  "  return Image;\n"
  "}\n")

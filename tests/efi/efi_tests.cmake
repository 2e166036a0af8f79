# The efi build's own tests (its test preset): the images' headers as llvm-readobj reads them, and
# the install of the image. Included by the top-level CMakeLists.txt in the efi build only; the
# host build checks the same image with its own PE reader (tests/tools/pe_image/).
find_program(LLVM_READOBJ NAMES llvm-readobj llvm-readobj-14 REQUIRED)
add_test(NAME efi_image_headers
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/efi_image_headers_test.sh ${LLVM_READOBJ} ${CMAKE_BINARY_DIR})

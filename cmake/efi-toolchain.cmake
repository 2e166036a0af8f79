# Cross build of the EFI image: clang++ for the x86-64 Windows target, freestanding, linked by lld-link.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET x86_64-unknown-windows)
set(CMAKE_CXX_COMPILER_TARGET x86_64-unknown-windows)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(BOARD_EFI ON)
include(${CMAKE_CURRENT_LIST_DIR}/efi_code_flags.cmake)
set(EFI_COMPILE_FLAGS --target=x86_64-unknown-windows ${EFI_TARGET_FLAGS} -mno-stack-arg-probe ${EFI_OPTIMIZATION_FLAGS})
# The Generic platform gives the compiler no dependency-file flags, so Ninja would never see that an
# object depends on its headers and a changed header would leave the images stale.
set(CMAKE_DEPFILE_FLAGS_C "-MD -MT <DEP_TARGET> -MF <DEP_FILE>")
set(CMAKE_DEPFILE_FLAGS_CXX "-MD -MT <DEP_TARGET> -MF <DEP_FILE>")
find_program(LLD_LINK NAMES lld-link lld-link-14 REQUIRED)

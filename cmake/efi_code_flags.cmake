# Code flags of the EFI image, in one place: the image build (cmake/efi-toolchain.cmake and
# driver/CMakeLists.txt) and the benchmark's shipped-build copy of the decoder use the same ones.
# EFI_TARGET_FLAGS: freestanding x86-64 code without the red zone, as firmware requires.
set(EFI_TARGET_FLAGS
    -ffreestanding -fno-exceptions -fno-rtti -mno-red-zone -fno-threadsafe-statics -fno-stack-protector
    -fshort-wchar)
# Everything is built for size; the decoder is written so that its size-optimised code is fast.
set(EFI_OPTIMIZATION_FLAGS -Oz)
# The driver image is also optimised across objects at link time.
set(EFI_IMAGE_LTO_FLAGS -flto)

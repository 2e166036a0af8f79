#!/usr/bin/env bash
# The EFI images as firmware loads them: x86-64 PE32+, the driver a boot-service driver and the
# harness an application, neither importing anything; and `cmake --install` of the efi build puts
# the driver under the prefix. Usage: efi_image_headers_test.sh LLVM_READOBJ BUILD_DIR
set -euo pipefail
readobj="$1"
build="$2"
check() {  # IMAGE SUBSYSTEM
  local headers
  headers=$("$readobj" --file-headers --coff-imports "$build/bin/$1")
  grep -q 'Machine: IMAGE_FILE_MACHINE_AMD64' <<<"$headers" || { echo "$1: not x86-64" >&2; exit 1; }
  grep -q 'Magic: 0x20B' <<<"$headers" || { echo "$1: not PE32+" >&2; exit 1; }
  grep -q "Subsystem: $2 " <<<"$headers" || { echo "$1: subsystem is not $2" >&2; exit 1; }
  if grep -q '^Import {' <<<"$headers"; then echo "$1: imports a library" >&2; exit 1; fi
}
check BoardPlatformDxe.efi IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER
check BoardE2eHarness.efi IMAGE_SUBSYSTEM_EFI_APPLICATION
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
cmp -s "$build/bin/BoardPlatformDxe.efi" "$prefix/share/board-platform/BoardPlatformDxe.efi"
echo "efi images: ok"

# add_efi_image(NAME SUBSYSTEM OBJECT_TARGETS...): links object libraries into bin/NAME.efi with lld-link.
# SUBSYSTEM is efi_boot_service_driver or efi_application; the entry point is always DriverEntry
# for drivers and EfiMain for applications, passed as ENTRY.
function(add_efi_image NAME SUBSYSTEM ENTRY)
  set(objects)
  foreach(target IN LISTS ARGN)
    list(APPEND objects $<TARGET_OBJECTS:${target}>)
  endforeach()
  set(output ${CMAKE_BINARY_DIR}/bin/${NAME}.efi)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin
    COMMAND ${LLD_LINK} -nologo -subsystem:${SUBSYSTEM} -entry:${ENTRY} -nodefaultlib -dll
            -out:${output} ${objects}
    DEPENDS ${ARGN} ${objects}
    COMMAND_EXPAND_LISTS
    COMMENT "Linking EFI image ${NAME}.efi")
  add_custom_target(${NAME}_image ALL DEPENDS ${output})
endfunction()

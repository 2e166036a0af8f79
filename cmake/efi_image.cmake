# add_efi_image(NAME SUBSYSTEM ENTRY OBJECT_TARGETS... [LINK_FLAGS flags...]): links object libraries
# into bin/NAME.efi with lld-link. SUBSYSTEM is efi_boot_service_driver or efi_application; the
# entry point is DriverEntry for drivers and EfiMain for applications, passed as ENTRY. LINK_FLAGS
# are added to lld-link's command line.
function(add_efi_image NAME SUBSYSTEM ENTRY)
  cmake_parse_arguments(PARSE_ARGV 3 IMAGE "" "" "LINK_FLAGS")
  set(objects)
  foreach(target IN LISTS IMAGE_UNPARSED_ARGUMENTS)
    list(APPEND objects $<TARGET_OBJECTS:${target}>)
  endforeach()
  set(output ${CMAKE_BINARY_DIR}/bin/${NAME}.efi)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin
    COMMAND ${LLD_LINK} -nologo -subsystem:${SUBSYSTEM} -entry:${ENTRY} -nodefaultlib -dll
            ${IMAGE_LINK_FLAGS} -out:${output} ${objects}
    DEPENDS ${IMAGE_UNPARSED_ARGUMENTS} ${objects}
    COMMAND_EXPAND_LISTS
    COMMENT "Linking EFI image ${NAME}.efi")
  add_custom_target(${NAME}_image ALL DEPENDS ${output})
endfunction()

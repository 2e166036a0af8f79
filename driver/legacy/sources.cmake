# Sources of driver/legacy/.
list(APPEND DRIVER_SOURCES)
list(APPEND DRIVER_SOURCES legacy/legacy_services.cpp legacy/bbs_table.cpp legacy/identity_stamp.cpp legacy/optical_drive_descriptor.cpp
     legacy/drive_position.cpp legacy/placeholder_removal.cpp)

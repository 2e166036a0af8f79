# Sources of driver/sections/.
list(APPEND DRIVER_SOURCES
  sections/tiano_decompress.cpp
  sections/pool_operations.cpp
  sections/section_registry.cpp
  sections/tiano_section_handlers.cpp)

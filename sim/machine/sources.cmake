# Sources of sim/machine/.
list(APPEND BOARD_SIM_SOURCES machine/physical_memory.cpp machine/io_space.cpp machine/pci_bus.cpp)

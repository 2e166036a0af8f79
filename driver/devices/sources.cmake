# Sources of driver/devices/.
list(APPEND DRIVER_SOURCES)
list(APPEND DRIVER_SOURCES devices/board_mailbox.cpp devices/slot_inventory.cpp devices/storage_rendezvous.cpp
     devices/nic_policy.cpp)

# Sources of sim/sweep/.
list(APPEND BOARD_SIM_SOURCES sweep/fault_sweep.cpp sweep/sweep_expectations.cpp sweep/device_sweep_expectations.cpp
     sweep/legacy_sweep_expectations.cpp sweep/sweep_outcomes.cpp)

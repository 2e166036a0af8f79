// The boot as one picture: a self-contained SVG drawn from a boot report (the simulator's or the
// real-firmware harness's, which share one format). The script's steps run left to right; each
// notification is a bar on the lane of its TPL, labelled with its function and the hooks it ran;
// the driver's service calls and hardware accesses are ticks under the code that made them;
// injected faults, failed calls and invariant violations are marked. All text is <text>, so it
// can be selected and searched in a browser.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace boardsim {

// The hooks a piece of driver code runs, by its name in the report: a notification's "function"
// ("RunMilestoneAHooks"), "entry point" and "RunHooks".
using HookNames = std::map<std::string, std::vector<std::string>>;

// The driver's own hook lists, named (they are build-time constants, the same in the EFI image).
HookNames DriverHookNames();

// The driver's notification functions by what signals their events (a group or the interface
// whose installation they watch): "PciEnumerationComplete" -> "ReportSlotInventory". Read from
// the events of a simulated boot of the reference board, which arms every one of them.
using EventFunctions = std::map<std::string, std::string>;
EventFunctions DriverEventFunctions();

// False when a notification of Report names no function (the real-firmware run's reports).
bool NamesFunctions(const nlohmann::json &Report);

// Reads "script", "notifications", "calls", "events", "violations", "verdict", "board" and, when
// present, "trace". A report without "step_index" fields places each record at the first step of
// its name; a notification without a "function" is named from Functions by its event's trigger.
std::string RenderTimelineSvg(const nlohmann::json &Report, const HookNames &Hooks,
                              const EventFunctions &Functions = {});

}  // namespace boardsim

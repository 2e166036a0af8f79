// boardsim guids: every GUID the reports name, one "Name XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" line
// each, so a script that must spell a GUID (a shell command line, a firmware's dump) takes it from
// the driver's declarations instead of writing it again.
#include <iostream>

#include "report/names.h"
#include "sim/guid_string.h"
#include "tools/boardsim/commands.h"

void AddGuidsCommand(cli::Program &Program) {
  Program.AddCommand(Program.Root(), "guids",
                     "Print every GUID the reports name, one line each: the name, then the registry form.", [] {
                       const char *Name = nullptr;
                       for (UINTN I = 0; const EFI_GUID *Guid = report::NamedGuid(I, &Name); ++I) {
                         std::cout << Name << " " << sim::GuidText(*Guid) << "\n";
                       }
                       return cli::ExitOk;
                     });
}

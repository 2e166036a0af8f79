// Dependency expressions of DXE drivers (PI, volume 2: the DXE_DEPEX section's opcodes), compiled
// from a small infix language and described back for reading.
//
//   expr   := "BEFORE" guid | "AFTER" guid | ["SOR"] or
//   or     := and { "OR" and }          and := unary { "AND" unary }
//   unary  := "NOT" unary | "(" or ")" | "TRUE" | "FALSE" | guid | protocol name
//
// Protocol names: the architectural protocols (bds, cpu, metronome, monotonic-counter,
// real-time-clock, reset, runtime, security, status-code, timer, variable, variable-write,
// watchdog-timer, capsule) and pcd.
#pragma once

#include <string>

#include "tools/fwpack/byte_io.h"
#include "tools/fwpack/guid.h"

namespace fwpack {

namespace depex {
constexpr uint8_t Before = 0x00, After = 0x01, Push = 0x02, And = 0x03, Or = 0x04, Not = 0x05, True = 0x06,
                  False = 0x07, End = 0x08, Sor = 0x09;
}  // namespace depex

// What the board driver's entry point needs before it can run; see tools/fwpack/README.md.
constexpr const char *DefaultDriverDepex = "pcd AND variable AND variable-write";

// The opcodes of Text, ending with END. Throws Refusal naming the token it could not read.
Bytes CompileDepex(const std::string &Text);
// Postfix text of a DXE_DEPEX section body ("PUSH {..} PUSH {..} AND END"); throws Refusal for a
// body that is not a well-formed expression (unknown opcode, cut GUID, stack underflow, missing or
// early END, BEFORE/AFTER not alone, SOR not first).
std::string DescribeDepex(const uint8_t *Data, size_t Size);
// The protocol name of G, or its registry text.
std::string ProtocolName(const Guid &G);

}  // namespace fwpack

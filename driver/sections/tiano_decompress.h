// Decoder of Tiano-compressed streams: the UEFI Compression Algorithm (LZ77 with Huffman-coded
// character/length, position and extra sets) in its variant with a 5-bit position-set count.
// No platform dependency: it touches only the caller's source, destination and scratch area.
#pragma once

#include "driver/platform/uefi_base.h"

// Bytes of scratch area the caller provides to one call; the get-info handler reports this value.
constexpr UINT32 TianoScratchSize = 13376;

// Bytes of the stream header: CompSize (UINT32) and OrigSize (UINT32), little-endian.
constexpr UINT32 TianoHeaderSize = 8;

// Decodes the stream at Source into Destination, with all tables in the 13376 bytes at Scratch.
// The caller guarantees 8 + CompSize readable bytes at Source and OrigSize writable bytes at
// Destination; no byte past Source + 8 + CompSize is read, and no byte outside Destination is
// read or written. Returns EFI_SUCCESS once OrigSize bytes are written (or at once when OrigSize
// is 0), EFI_INVALID_PARAMETER when decoding stops at a bad extra-set or position-set table or at
// a copy that reaches before the first output byte; the bytes produced until then stay in place.
[[nodiscard]] EFI_STATUS DecompressTianoStream(const VOID *Source, VOID *Destination, VOID *Scratch);

// How one decode used its stream, for callers that check a stream's sizes (the tiano tool):
// BytesRead is how many of the CompSize bytes after the header held bits that the decode read up
// to the last output byte (so CompSize - BytesRead bytes were never needed), and ReadPastEnd is
// TRUE when output came from the zero bits the format reads past CompSize, that is when the
// stream ended before it had produced OrigSize bytes. After a failure both describe where the
// decode stopped.
struct TianoStreamUse {
  UINT32 BytesRead;
  BOOLEAN ReadPastEnd;
};

// DecompressTianoStream, reporting in Use how the stream was used.
[[nodiscard]] EFI_STATUS DecompressTianoStreamWithUse(const VOID *Source, VOID *Destination, VOID *Scratch,
                                                      TianoStreamUse *Use);

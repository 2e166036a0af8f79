// Tiano stream decoder: reads block headers (extra, character/length and position code lengths),
// builds canonical lookup tables in the caller's scratch area and expands literals and copies
// into the destination, which doubles as the copy window.
#include "driver/sections/tiano_decompress.h"

namespace {

// Sets of the format. The character/length set holds the 256 literal bytes and the copy lengths
// 3..256 (symbol - 253); the extra set codes the character/length set's code lengths.
constexpr UINT32 CharSetSize = 510;
constexpr UINT32 ExtraSetSize = 19;
constexpr UINT32 PositionSetSize = 31;
constexpr UINT32 LiteralCount = 256;
constexpr UINT32 CopyLengthBias = 253;  // copy length = symbol - 253, so symbol 256 copies 3 bytes

// Widths of the header's counts, in bits.
constexpr UINT32 BlockCodeCountWidth = 16;
constexpr UINT32 ExtraCountWidth = 5;
constexpr UINT32 CharCountWidth = 9;
constexpr UINT32 PositionCountWidth = 5;  // the variant's distinguishing field (4 in the other one)
constexpr UINT32 ZeroRunCountWidth = 2;   // zero lengths inserted after the third extra-set length
constexpr UINT32 ExtraZeroRunIndex = 3;

// Extra-set lengths: a 3-bit value; 7 opens a unary extension of one bits ended by a zero bit.
constexpr UINT32 ShortLengthWidth = 3;
constexpr UINT32 ShortLengthEscape = 7;
// The extension is counted inside a 32-bit window of which the first 3 bits are the escape, so at
// most 29 one bits count: a damaged stream can announce a length of up to 36 (and the step then
// takes 33 bits). Such lengths are above MaxCodeLength and so never enter a table.
constexpr UINT32 LengthWindowBits = 32;

// Extra-set symbols 0..2 code runs of zero lengths in the character/length set.
constexpr UINT32 ZeroRunShortWidth = 4;  // symbol 1: 3 + next 4 bits zero lengths
constexpr UINT32 ZeroRunShortBias = 3;
constexpr UINT32 ZeroRunLongWidth = 9;   // symbol 2: 20 + next 9 bits zero lengths
constexpr UINT32 ZeroRunLongBias = 20;
constexpr UINT32 ExtraLengthBias = 2;    // symbol s >= 3: length s - 2

// Code lengths are 1..16; the 16-bit total of 2^(16 - length) of a complete code is 2^16.
constexpr UINT32 MaxCodeLength = 16;
constexpr UINT32 CompleteCodeTotal = 1u << MaxCodeLength;

// Direct tables: 12 bits for the character/length set, 8 bits for the extra and position sets.
// The extra and position sets share one table and one length array, and all three sets share the
// tree arrays: a block's position set replaces its extra set, which only the header needs. Where
// a header leaves a table as it was, the leftover is observable, so the sharing is kept exactly.
// Longer codes continue through the tree, one bit per step.
constexpr UINT32 CharTableBits = 12;
constexpr UINT32 PositionTableBits = 8;
// A character-table entry holds a symbol or node number (below 1019, the low 10 bits) under its
// current code length (0..16, the top 6 bits; 0 for a node), so that a literal costs one
// dependent load, is told by two bits (a symbol below 256 has bits 8 and 9 clear, every copy and
// node has one of them set) and is stored as the entry's low byte. The lengths are refreshed
// whenever a block header changes the length array without rebuilding the table, so they always
// equal CharLengths[symbol].
constexpr UINT32 CharEntryLengthShift = 10;
constexpr UINT32 CharEntryIndexMask = (1u << CharEntryLengthShift) - 1;
constexpr UINT32 CharEntryNotLiteral = CharEntryIndexMask & ~(LiteralCount - 1);
constexpr UINT32 IdentityCodeLength = 8;
// Nodes are numbered from the set's size upwards, below 2 * 510 - 1. A complete code never needs
// more: below a table of T bits, n long codes under s table slots need n - s nodes, so the
// character/length set stays below 510 + 508, the position set below 31 + 22 and the extra set
// below 19 + 10. Because the extra set's nodes stay below 31 and every node's children are
// later-numbered nodes of the same build or symbols of that build's set, every walk through
// the shared arrays ends, even one through a table left over from the other set.
constexpr UINT32 TreeNodeLimit = 2 * CharSetSize - 1;
// A code is looked up in the 32-bit bit buffer that starts at it; a walk that went past those 32
// bits would read zero bits. No walk comes near (at most 8 + 16 bits, through a leftover table).
constexpr UINT32 WalkWindowBits = 32;

struct TianoTables {
  UINT16 CharTable[1u << CharTableBits];
  UINT16 PositionTable[1u << PositionTableBits];  // extra set, then position set, of each block
  UINT16 Left[TreeNodeLimit];
  UINT16 Right[TreeNodeLimit];
  UINT8 CharLengths[CharSetSize];
  UINT8 PositionLengths[PositionSetSize];  // extra-set lengths, then position-set lengths
  // The character table is the identity code: the 256 literals with 8-bit codes and nothing
  // else, so that symbol s has code s and each code is simply the next byte of bits.
  bool CharIsIdentity;
};
// The tables sit at the first 8-byte boundary of the scratch area, which may itself be unaligned.
static_assert(sizeof(TianoTables) + 7 <= TianoScratchSize, "tables must fit the scratch area");

// Bit reader: Window holds the next Count bits of the stream, most significant bit first. Below
// them are zeros or, after an 8-byte refill, the following stream bits of bytes not yet counted,
// which a later refill ORs in again unchanged. Only bytes below End are ever loaded, so once
// Next reaches End every bit below the valid ones is zero: Count is then set to 64, and the
// bits past the input read as the zeros the format asks for; Padding counts those zero bits.
// The bits taken so far are (Next - start) * 8 + Padding - Count.
struct BitReader {
  const UINT8 *Next;
  const UINT8 *End;
  UINT64 Window;
  UINT32 Count;
  UINT64 Padding;
};

// Hot helpers are forced inline so that the size-optimised build keeps the fast rounds flat; the
// header readers and the per-code work near the ends are kept out of line, one copy each.
#define TIANO_HOT inline __attribute__((always_inline))

TIANO_HOT UINT64 LoadBigEndian64(const UINT8 *P) {
  UINT64 V;
  __builtin_memcpy(&V, P, 8);
  return __builtin_bswap64(V);
}

// With 8 bytes readable at Next: leaves 56 to 63 valid bits, without a branch.
TIANO_HOT void RefillWord(BitReader &R) {
  R.Window |= LoadBigEndian64(R.Next) >> R.Count;
  R.Next += (R.Count ^ 63) >> 3;  // whole bytes that fit below the valid bits: (63 - Count) / 8
  R.Count |= 56;
}

// Leaves at least 56 valid bits in the window (or 64 once the input is used up).
[[gnu::noinline]] void Refill(BitReader &R) {
  if (R.End - R.Next >= 8) {
    RefillWord(R);
    return;
  }
  while (R.Count <= 56 && R.Next != R.End) {
    R.Window |= static_cast<UINT64>(*R.Next++) << (56 - R.Count);
    R.Count += 8;
  }
  if (R.Next == R.End) {
    R.Padding += 64 - R.Count;
    R.Count = 64;
  }
}

// Peek and Consume assume a refill left enough bits (up to 36 are consumed at once).
TIANO_HOT UINT32 Peek(const BitReader &R, UINT32 Width) { return static_cast<UINT32>(R.Window >> (64 - Width)); }

TIANO_HOT void Consume(BitReader &R, UINT32 Width) {
  R.Window <<= Width;
  R.Count -= Width;
}

// The next Width bits (0..32), refilling first when fewer are left.
[[gnu::noinline]] UINT32 GetBits(BitReader &R, UINT32 Width) {
  if (R.Count < Width) {
    Refill(R);
  }
  // Two shifts, so that a width of 0 gives 0 without a branch.
  UINT32 Value = static_cast<UINT32>((R.Window >> 1) >> (63 - Width));
  Consume(R, Width);
  return Value;
}

// From tree node Node, reached by the first TableBits bits of the code at the top of Window,
// down to a symbol of the set, one further bit per step (see WalkWindowBits).
[[gnu::noinline]] UINT32 WalkTree(UINT64 Window, const TianoTables &T, UINT32 Node, UINT32 TableBits,
                                  UINT32 SetSize) {
  for (UINT32 Bit = TableBits; Node >= SetSize; ++Bit) {
    bool One = Bit < WalkWindowBits && ((Window >> (63 - Bit)) & 1) != 0;
    Node = One ? T.Right[Node] : T.Left[Node];
  }
  return Node;
}

// Decodes one symbol of a set of SetSize symbols: a direct lookup, then the tree while the index
// is a node; takes as many bits as the length array holds for the symbol. Needs a fresh refill.
[[gnu::noinline]] UINT32 DecodeSymbol(BitReader &R, const TianoTables &T, const UINT16 *Table, UINT32 TableBits,
                              const UINT8 *Lengths, UINT32 SetSize) {
  UINT32 Index = WalkTree(R.Window, T, Table[R.Window >> (64 - TableBits)], TableBits, SetSize);
  Consume(R, Lengths[Index]);
  return Index;
}

// Count copies of Entry at Slots, four to a store while four are left.
[[gnu::noinline]] void FillEntries(UINT16 *Slots, UINT32 Count, UINT16 Entry) {
  UINT64 Four = 0x0001000100010001ull * Entry;
  UINT32 I = 0;
  for (; I + 4 <= Count; I += 4) {
    __builtin_memcpy(Slots + I, &Four, 8);
  }
  for (; I < Count; ++I) {
    Slots[I] = Entry;
  }
}

enum class BuildResult { Built, Unchanged, Bad };

// Builds the direct table and tree of a set from its code lengths (canonical code: by length,
// then by symbol). Lengths above 16 are ignored. Bad, writing nothing, for a set whose total of
// 2^(16 - length) is not exactly 2^16, so over-full sets whose 16-bit total wraps to 0 are bad
// too. A set with no length at all passes and leaves the table as it was (Unchanged). With
// LengthShift, a symbol's table entries hold its length shifted by it above the symbol
// (character table); without, the bare symbol. Nodes and tree links are always bare.
BuildResult BuildTable(TianoTables &T, UINT32 SetSize, const UINT8 *Lengths, UINT32 TableBits, UINT16 *Table,
                       UINT32 LengthShift) {
  UINT32 LengthCount[MaxCodeLength + 1] = {};
  for (UINT32 Symbol = 0; Symbol < SetSize; ++Symbol) {
    if (Lengths[Symbol] <= MaxCodeLength) {
      ++LengthCount[Lengths[Symbol]];
    }
  }
  UINT32 NextCode[MaxCodeLength + 2];
  UINT32 Total = 0;
  UINT32 LongCodeStart = 0;
  for (UINT32 Length = 1; Length <= MaxCodeLength; ++Length) {
    NextCode[Length] = Total;
    Total += LengthCount[Length] << (MaxCodeLength - Length);
    if (Length == TableBits) {
      LongCodeStart = Total;
    }
  }
  if (Total == 0) {
    return BuildResult::Unchanged;
  }
  if (Total != CompleteCodeTotal) {
    return BuildResult::Bad;
  }

  // Table slots of codes longer than the table are tree roots; 0 marks one not yet made (a leaf
  // never lies on another code's path, so symbol 0 is never mistaken for an empty slot).
  UINT32 Shift = MaxCodeLength - TableBits;
  UINT32 TableSize = 1u << TableBits;
  for (UINT32 Slot = LongCodeStart >> Shift; Slot < TableSize; ++Slot) {
    Table[Slot] = 0;
  }

  UINT32 Avail = SetSize;
  for (UINT32 Symbol = 0; Symbol < SetSize; ++Symbol) {
    UINT32 Length = Lengths[Symbol];
    if (Length == 0 || Length > MaxCodeLength) {
      continue;
    }
    UINT32 Code = NextCode[Length];
    NextCode[Length] += 1u << (MaxCodeLength - Length);
    if (Length <= TableBits) {
      UINT32 First = Code >> Shift;
      UINT32 Span = 1u << (TableBits - Length);
      UINT16 Entry = static_cast<UINT16>(LengthShift != 0 ? Symbol | Length << LengthShift : Symbol);
      FillEntries(Table + First, Span, Entry);
      continue;
    }
    UINT16 *Link = &Table[Code >> Shift];
    for (UINT32 Bit = Shift; Bit-- > MaxCodeLength - Length;) {
      if (*Link == 0) {
        if (Avail >= TreeNodeLimit) {
          return BuildResult::Bad;  // unreachable for a complete code (see TreeNodeLimit)
        }
        T.Left[Avail] = 0;
        T.Right[Avail] = 0;
        *Link = static_cast<UINT16>(Avail++);
      }
      UINT32 Node = *Link;
      Link = ((Code >> Bit) & 1) != 0 ? &T.Right[Node] : &T.Left[Node];
    }
    *Link = static_cast<UINT16>(Symbol);
  }
  return BuildResult::Built;
}

// After a header that changed the character lengths but not the table: the cached lengths
// become the array's, as each code takes the bits the array now gives its symbol.
[[gnu::noinline]] void RefreshCharLengths(TianoTables &T) {
  for (UINT16 &Entry : T.CharTable) {
    UINT32 Index = Entry & CharEntryIndexMask;
    if (Index < CharSetSize) {
      Entry = static_cast<UINT16>(Index | T.CharLengths[Index] << CharEntryLengthShift);
    }
  }
}

// A set given as one symbol: every code yields it and takes no bits. A symbol outside the set
// is a bad set; the lengths are all 0 either way, as the header announced none.
bool FillSingleSymbol(UINT32 Symbol, UINT32 SetSize, UINT8 *Lengths, UINT32 LengthCount, UINT16 *Table,
                      UINT32 TableBits) {
  for (UINT32 I = 0; I < LengthCount; ++I) {
    Lengths[I] = 0;
  }
  if (Symbol >= SetSize) {
    return false;
  }
  FillEntries(Table, 1u << TableBits, static_cast<UINT16>(Symbol));
  return true;
}

// Reads the extra-set or position-set lengths and builds that set's table; false for a bad set.
// All lengths the count announces are read; at most 31 are stored and the table uses the set's.
bool ReadPositionLengths(BitReader &R, TianoTables &T, UINT32 SetSize, UINT32 ZeroRunIndex) {
  UINT32 CountWidth = SetSize == ExtraSetSize ? ExtraCountWidth : PositionCountWidth;
  UINT32 Count = GetBits(R, CountWidth);
  if (Count == 0) {
    return FillSingleSymbol(GetBits(R, CountWidth), SetSize, T.PositionLengths, PositionSetSize, T.PositionTable,
                            PositionTableBits);
  }
  UINT32 I = 0;
  while (I < Count) {
    Refill(R);
    UINT32 Length = Peek(R, ShortLengthWidth);
    UINT32 Width = ShortLengthWidth;
    if (Length == ShortLengthEscape) {
      UINT32 Ones = static_cast<UINT32>(__builtin_clz(~(Peek(R, LengthWindowBits) << ShortLengthWidth)));
      Length += Ones;
      Width += Ones + 1;
    }
    Consume(R, Width);
    T.PositionLengths[I++] = static_cast<UINT8>(Length);
    if (I == ZeroRunIndex) {
      for (UINT32 Zeros = GetBits(R, ZeroRunCountWidth); Zeros > 0 && I < PositionSetSize; --Zeros) {
        T.PositionLengths[I++] = 0;
      }
    }
  }
  for (; I < PositionSetSize; ++I) {
    T.PositionLengths[I] = 0;
  }
  return BuildTable(T, SetSize, T.PositionLengths, PositionTableBits, T.PositionTable, 0) != BuildResult::Bad;
}

// Reads the character/length-set lengths through the extra set and builds its table. A bad set
// keeps the previous table (all literal 0 before the first good one) with the new lengths.
void ReadCharLengths(BitReader &R, TianoTables &T) {
  T.CharIsIdentity = false;
  UINT32 Count = GetBits(R, CharCountWidth);
  if (Count == 0) {
    if (!FillSingleSymbol(GetBits(R, CharCountWidth), CharSetSize, T.CharLengths, CharSetSize, T.CharTable,
                          CharTableBits)) {
      RefreshCharLengths(T);
    }
    return;
  }
  UINT32 Stored = Count < CharSetSize ? Count : CharSetSize;
  UINT32 I = 0;
  while (I < Stored) {
    Refill(R);
    UINT32 Symbol = DecodeSymbol(R, T, T.PositionTable, PositionTableBits, T.PositionLengths, ExtraSetSize);
    if (Symbol > ExtraLengthBias) {
      T.CharLengths[I++] = static_cast<UINT8>(Symbol - ExtraLengthBias);
      continue;
    }
    UINT32 Zeros = 1;
    if (Symbol == 1) {
      Zeros = GetBits(R, ZeroRunShortWidth) + ZeroRunShortBias;
    } else if (Symbol == 2) {
      Zeros = GetBits(R, ZeroRunLongWidth) + ZeroRunLongBias;
    }
    for (; Zeros > 0 && I < CharSetSize; --Zeros) {
      T.CharLengths[I++] = 0;
    }
  }
  for (; I < CharSetSize; ++I) {
    T.CharLengths[I] = 0;
  }
  if (BuildTable(T, CharSetSize, T.CharLengths, CharTableBits, T.CharTable, CharEntryLengthShift) !=
      BuildResult::Built) {
    RefreshCharLengths(T);
    return;
  }
  // A complete code in which all 256 literals have 8 bits has no other symbol.
  T.CharIsIdentity = true;
  for (UINT32 Symbol = 0; Symbol < LiteralCount; ++Symbol) {
    T.CharIsIdentity = T.CharIsIdentity && T.CharLengths[Symbol] == IdentityCodeLength;
  }
}

// One block header: the code count (0 means 65536), then the extra, character/length and
// position sets. Returns false at a bad extra or position set, which ends decoding.
bool ReadBlockHeader(BitReader &R, TianoTables &T, UINT32 &CodesLeft) {
  CodesLeft = GetBits(R, BlockCodeCountWidth);
  if (CodesLeft == 0) {
    CodesLeft = 1u << BlockCodeCountWidth;
  }
  if (!ReadPositionLengths(R, T, ExtraSetSize, ExtraZeroRunIndex)) {
    return false;
  }
  ReadCharLengths(R, T);
  return ReadPositionLengths(R, T, PositionSetSize, 0);
}

// Takes the code of a character-table entry: the entry's length for a symbol, or a walk down
// the tree from a node, taking the length the array gives the leaf. Needs at least 16 valid bits
// (the longest code, and the deepest walk of a complete code).
TIANO_HOT UINT32 TakeCharCode(BitReader &R, const TianoTables &T, UINT32 Entry) {
  UINT32 Index = Entry & CharEntryIndexMask;
  if (Index < CharSetSize) {
    Consume(R, Entry >> CharEntryLengthShift);
    return Index;
  }
  for (UINT32 Bit = CharTableBits; Index >= CharSetSize; ++Bit) {
    Index = ((R.Window >> (63 - Bit)) & 1) != 0 ? T.Right[Index] : T.Left[Index];
  }
  Consume(R, T.CharLengths[Index]);
  return Index;
}

TIANO_HOT UINT32 CharEntryAt(const BitReader &R, const TianoTables &T) {
  return T.CharTable[R.Window >> (64 - CharTableBits)];
}

// The copy distance less one of position symbol Slot: Slot itself below 2, else 2^(Slot - 1)
// plus the next Slot - 1 bits (at most 29, refilled first when fewer are left).
TIANO_HOT UINT32 ReadDistance(BitReader &R, UINT32 Slot) {
  UINT32 Base = (1u << Slot) >> 1;
  UINT32 ExtraBits = Slot - (Slot != 0);
  return Base + GetBits(R, ExtraBits);
}

template <typename Word> TIANO_HOT void CopyWord(UINT8 *To, const UINT8 *From) {
  Word V;
  __builtin_memcpy(&V, From, sizeof(V));
  __builtin_memcpy(To, &V, sizeof(V));
}

// Writes the first Count bytes (1..8) of Word at Out, over 8 bytes whose others are written back
// as they were: no branch on Count, so copy lengths that vary from code to code cost no
// mispredicted branch. Needs 8 bytes of room at Out.
TIANO_HOT void StoreFirstBytes(UINT8 *Out, UINT64 Word, UINT32 Count) {
  UINT64 Held;
  __builtin_memcpy(&Held, Out, 8);
  UINT64 Mask = ~0ull >> (64 - 8 * Count);
  Word = (Word & Mask) | (Held & ~Mask);
  __builtin_memcpy(Out, &Word, 8);
}

// Copies Length bytes (3 or more) from Offset bytes back (Offset >= 1, all inside the output),
// byte by byte in effect: a source that overlaps the destination repeats the pattern. Needs 8
// bytes of room at Out and changes no byte past Out + Length. From 8 bytes back or more, words
// whose source was fully written before: a copy of up to 8 bytes is one word, a longer one whole
// words and one last word that ends at the end (rewriting some bytes with the values they
// already hold).
TIANO_HOT void CopyMatch(UINT8 *Out, UINT32 Offset, UINT32 Length) {
  UINT8 *End = Out + Length;
  if (Offset >= 8) {
    if (Length <= 8) {
      UINT64 Source;
      __builtin_memcpy(&Source, Out - Offset, 8);
      StoreFirstBytes(Out, Source, Length);
      return;
    }
    while (End - Out > 8) {
      CopyWord<UINT64>(Out, Out - Offset);
      Out += 8;
    }
    CopyWord<UINT64>(End - 8, End - 8 - Offset);
    return;
  }
  if (Offset == 1) {
    UINT64 Pattern = 0x0101010101010101ull * Out[-1];
    while (End - Out >= 8) {
      __builtin_memcpy(Out, &Pattern, 8);
      Out += 8;
    }
  }
  for (; Out < End; ++Out) {
    *Out = Out[-static_cast<INT64>(Offset)];
  }
}

// Out-of-line forms for the code near the ends, so that the fast rounds alone inline them.
[[gnu::noinline]] UINT32 TakeCharCodeAtEnd(BitReader &R, const TianoTables &T) {
  return TakeCharCode(R, T, CharEntryAt(R, T));
}

// Byte by byte, as the format defines a copy.
[[gnu::noinline]] void CopyMatchAtEnd(UINT8 *Out, UINT32 Offset, UINT32 Length) {
  for (UINT32 I = 0; I < Length; ++I) {
    Out[I] = Out[static_cast<INT64>(I) - Offset];
  }
}

// Literals of an identity-coded block: the bits are the bytes, 7 per refill while the input
// holds a whole 8-byte refill and the output and the block hold 7 more codes. Returns the codes
// taken; the rest of the block goes through the table like any other.
UINT32 CopyIdentityLiterals(BitReader &R, UINT8 *Out, UINTN Room, UINT32 CodesLeft) {
  UINT32 Taken = 0;
  while (Room - Taken >= 7 && CodesLeft - Taken >= 7 && R.End - R.Next >= 8) {
    RefillWord(R);
    UINT64 Bytes = __builtin_bswap64(R.Window);
    __builtin_memcpy(Out + Taken, &Bytes, 7);
    Consume(R, 56);
    Taken += 7;
  }
  return Taken;
}

inline UINT32 ReadLittleEndian32(const UINT8 *P) {
  return static_cast<UINT32>(P[0]) | static_cast<UINT32>(P[1]) << 8 | static_cast<UINT32>(P[2]) << 16 |
         static_cast<UINT32>(P[3]) << 24;
}

// The fast rounds: a round (up to three codes: two literals and a copy, or three literals)
// writes at most 258 bytes and refills at most three times, by at most 7 bytes each, each refill
// loading 8. Rounds run in batches that can neither fill the output (a round starts with more
// than 258 bytes of room) nor run out of the block or of whole 8-byte refills, so that a round
// tests none of those bounds, and a copy always has 8 bytes of room for its words: a batch is at
// most a quarter of the codes left, a 512th of the output room and a 32nd of the input left,
// rounded down.
constexpr UINT32 BatchCodesShift = 2;
constexpr UINT32 BatchOutputShift = 9;
constexpr UINT32 BatchInputShift = 5;
// Bits a copy's position needs in a sound stream: its code and the extra bits of position 30.
constexpr UINT32 MaxExtraBits = PositionSetSize - 2;
constexpr UINT32 CopyBits = MaxCodeLength + MaxExtraBits;
constexpr UINT32 LeadingOne = 1u << 31;

// Decodes rounds while the bounds above hold, on a copy of the reader that lives in registers
// (nothing it calls takes its address). False at a copy that reaches before the first byte.
TIANO_HOT bool DecodeFastRounds(BitReader &Reader, const TianoTables &T, UINT8 *const Start, UINT8 *&OutRef,
                                UINT8 *const OutEnd, UINT32 &CodesLeftRef) {
  BitReader R = {Reader.Next, Reader.End, Reader.Window, Reader.Count, 0};
  UINT8 *Out = OutRef;
  UINT32 CodesLeft = CodesLeftRef;
  bool Sound = true;
  for (;;) {
    UINTN Rounds = CodesLeft >> BatchCodesShift;
    UINTN OutputRounds = static_cast<UINTN>(OutEnd - Out) >> BatchOutputShift;
    UINTN InputRounds = static_cast<UINTN>(R.End - R.Next) >> BatchInputShift;
    Rounds = Rounds < OutputRounds ? Rounds : OutputRounds;
    Rounds = Rounds < InputRounds ? Rounds : InputRounds;
    if (Rounds == 0) {
      break;
    }
    do {
      // 56 bits: three codes of at most 16 bits each.
      RefillWord(R);
      UINT32 Entry = CharEntryAt(R, T);
      if ((Entry & CharEntryNotLiteral) == 0) {
        Consume(R, Entry >> CharEntryLengthShift);
        *Out++ = static_cast<UINT8>(Entry);
        --CodesLeft;
        Entry = CharEntryAt(R, T);
        if ((Entry & CharEntryNotLiteral) == 0) {
          Consume(R, Entry >> CharEntryLengthShift);
          *Out++ = static_cast<UINT8>(Entry);
          --CodesLeft;
          Entry = CharEntryAt(R, T);
        }
      }
      --CodesLeft;
      UINT32 Symbol = TakeCharCode(R, T, Entry);
      if (Symbol < LiteralCount) {
        *Out++ = static_cast<UINT8>(Symbol);
        continue;
      }
      // A copy: the position code needs at most 24 bits to be found (a walk through a leftover
      // table) and takes up to 36 (16 in a sound stream); then at most 29 extra bits. One refill
      // when fewer than 45 bits are left covers the code and, in a sound stream, its extra bits;
      // after a longer code of a damaged stream the extra bits may refill once more.
      if (R.Count < CopyBits) {
        RefillWord(R);
      }
      UINT32 Slot = T.PositionTable[R.Window >> (64 - PositionTableBits)];
      if (Slot >= PositionSetSize) {
        Slot = WalkTree(R.Window, T, Slot, PositionTableBits, PositionSetSize);
      }
      Consume(R, T.PositionLengths[Slot]);
      UINT32 ExtraBits = Slot - (Slot != 0);
      if (R.Count < ExtraBits) {
        RefillWord(R);
      }
      // The leading one of 2^(Slot - 1) in front of the extra bits, read as one Slot-bit number
      // (nothing for Slot 0) from the window's top 32 bits.
      UINT32 Top = static_cast<UINT32>(R.Window >> 33) | LeadingOne;
      UINT32 Distance = (Top >> (31 - Slot)) >> 1;
      Consume(R, ExtraBits);
      if (Distance >= static_cast<UINTN>(Out - Start)) {
        Sound = false;
        break;
      }
      UINT32 Length = Symbol - CopyLengthBias;
      CopyMatch(Out, Distance + 1, Length);
      Out += Length;
    } while (--Rounds != 0);
    if (!Sound) {
      break;
    }
  }
  // Padding stays: the fast rounds never read past the input.
  Reader.Next = R.Next;
  Reader.Window = R.Window;
  Reader.Count = R.Count;
  OutRef = Out;
  CodesLeftRef = CodesLeft;
  return Sound;
}

// Decoding state: the reader R over the CompSize bytes after the header, the output cursor Out
// between Start and OutEnd (= Start + OrigSize), CodesLeft codes of the current block, and the
// tables T in the scratch area. Before every byte written, Out == OutEnd stops decoding with
// EFI_SUCCESS; a copy is checked against the bytes produced only after that test. With
// TrackLastByte, AtLastByte receives the reader as it was when the last output byte was written
// (the decode goes on to read one more code before it stops); the fast rounds never write it.
template <bool TrackLastByte>
EFI_STATUS DecodeStream(BitReader &R, TianoTables &T, UINT8 *const Start, UINT8 *const OutEnd,
                        BitReader *AtLastByte) {
  UINT8 *Out = Start;
  UINT32 CodesLeft = 0;

  for (;;) {
    if (CodesLeft == 0) {
      if (!ReadBlockHeader(R, T, CodesLeft)) {
        return EFI_INVALID_PARAMETER;
      }
      if (T.CharIsIdentity) {
        UINT32 Taken = CopyIdentityLiterals(R, Out, static_cast<UINTN>(OutEnd - Out), CodesLeft);
        Out += Taken;
        CodesLeft -= Taken;
        if constexpr (TrackLastByte) {
          if (Taken != 0 && Out == OutEnd) {
            *AtLastByte = R;
          }
        }
        if (CodesLeft == 0) {
          continue;
        }
      }
    }

    if (!DecodeFastRounds(R, T, Start, Out, OutEnd, CodesLeft)) {
      return EFI_INVALID_PARAMETER;
    }
    if (CodesLeft == 0) {
      continue;
    }

    // One code near the end of the block, the input or the output, every bound tested.
    --CodesLeft;
    if (R.Count < MaxCodeLength) {
      Refill(R);
    }
    UINT32 Symbol = TakeCharCodeAtEnd(R, T);
    if (Symbol < LiteralCount) {
      if (Out == OutEnd) {
        return EFI_SUCCESS;
      }
      *Out++ = static_cast<UINT8>(Symbol);
      if constexpr (TrackLastByte) {
        if (Out == OutEnd) {
          *AtLastByte = R;
        }
      }
      continue;
    }

    UINT32 Length = Symbol - CopyLengthBias;
    Refill(R);
    UINT32 Slot = DecodeSymbol(R, T, T.PositionTable, PositionTableBits, T.PositionLengths, PositionSetSize);
    UINT32 Distance = ReadDistance(R, Slot);
    if (Out == OutEnd) {
      return EFI_SUCCESS;
    }
    if (Distance >= static_cast<UINTN>(Out - Start)) {
      return EFI_INVALID_PARAMETER;
    }
    UINTN Room = static_cast<UINTN>(OutEnd - Out);
    UINT32 Count = Length < Room ? Length : static_cast<UINT32>(Room);
    CopyMatchAtEnd(Out, Distance + 1, Count);
    Out += Count;
    if (Out == OutEnd) {
      if constexpr (TrackLastByte) {
        *AtLastByte = R;
      }
      return EFI_SUCCESS;
    }
  }
}

// The stream's header read and its tables placed; then DecodeStream.
template <bool TrackLastByte>
EFI_STATUS Decompress(const VOID *Source, VOID *Destination, VOID *Scratch, TianoStreamUse *Use) {
  const UINT8 *Stream = static_cast<const UINT8 *>(Source);
  UINT32 CompSize = ReadLittleEndian32(Stream);
  UINT32 OrigSize = ReadLittleEndian32(Stream + 4);
  if constexpr (TrackLastByte) {
    Use->BytesRead = 0;
    Use->ReadPastEnd = FALSE;
  }
  if (OrigSize == 0) {
    return EFI_SUCCESS;
  }

  __builtin_memset(Scratch, 0, TianoScratchSize);
  UINTN Aligned = (reinterpret_cast<UINTN>(Scratch) + 7) & ~static_cast<UINTN>(7);
  TianoTables &T = *reinterpret_cast<TianoTables *>(Aligned);

  const UINT8 *Begin = Stream + TianoHeaderSize;
  BitReader R = {Begin, Begin + CompSize, 0, 0, 0};
  Refill(R);
  UINT8 *const Start = static_cast<UINT8 *>(Destination);
  BitReader AtLastByte = R;
  EFI_STATUS Status = DecodeStream<TrackLastByte>(R, T, Start, Start + OrigSize, &AtLastByte);
  if constexpr (TrackLastByte) {
    // After a failure, what the decode had read when it stopped.
    const BitReader &At = Status == EFI_SUCCESS ? AtLastByte : R;
    UINT64 Taken = static_cast<UINT64>(At.Next - Begin) * 8 + At.Padding - At.Count;
    UINT64 Real = static_cast<UINT64>(CompSize) * 8;
    Use->ReadPastEnd = Taken > Real ? TRUE : FALSE;
    Use->BytesRead = static_cast<UINT32>(((Taken < Real ? Taken : Real) + 7) / 8);
  }
  return Status;
}

}  // namespace

EFI_STATUS DecompressTianoStream(const VOID *Source, VOID *Destination, VOID *Scratch) {
  return Decompress<false>(Source, Destination, Scratch, nullptr);
}

EFI_STATUS DecompressTianoStreamWithUse(const VOID *Source, VOID *Destination, VOID *Scratch, TianoStreamUse *Use) {
  return Decompress<true>(Source, Destination, Scratch, Use);
}

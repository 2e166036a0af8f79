/*
 * Parses the input into literal and copy codes in one pass, looking one byte ahead before it
 * settles on a copy. Current holds the search result at Pos, and each search inserts its position
 * right afterwards, so the finder receives positions once each, in increasing order.
 */
#include "tools/tiano_encoder/lazy_parse.h"

#include "tools/tiano_encoder/row_match_finder.h"

namespace tiano {
namespace {

// Once a copy this long is in hand, the look one byte ahead searches a quarter of the chain.
constexpr unsigned GoodLength = 16;

}  // namespace

std::vector<Code> LazyParse(const uint8_t *Data, size_t Size, const LazyParseSettings &S) {
  std::vector<Code> Codes;
  Codes.reserve(Size / 4 + 16);
  RowMatchFinder Finder(Data, Size, S.WindowBits);
  auto SearchAndInsert = [&](size_t Pos, unsigned Tries) {
    Finder.Prefetch(Pos + 1);
    Match M = Finder.FindBest(Pos, Tries, S.NiceLength);
    Finder.Insert(Pos);
    return M;
  };
  size_t Pos = 0;
  Match Current = Size > 0 ? SearchAndInsert(0, S.MaxChainLength) : Match{0, 0};
  while (Pos < Size) {
    if (Current.Length == 0) {
      Codes.push_back(LiteralCode(Data[Pos]));
      if (++Pos < Size) {
        Current = SearchAndInsert(Pos, S.MaxChainLength);
      }
      continue;
    }
    size_t Inserted = Pos + 1;  // first position of the copy not yet inserted
    if (Current.Length < S.NiceLength && Pos + 1 < Size) {
      // The + 1 keeps at least one try for short chain limits.
      unsigned Tries = Current.Length >= GoodLength ? S.MaxChainLength / 4 + 1 : S.MaxChainLength;
      Match Next = SearchAndInsert(Pos + 1, Tries);
      // Deferring costs a literal, so the next copy must gain more than 7 extra: at distance 100,
      // length 5 gains 20, length 6 gains 27 and is refused, length 7 gains 34 and wins.
      if (Next.Length != 0 &&
          CopyGain(Next.Length, Next.Distance) > CopyGain(Current.Length, Current.Distance) + LiteralBitsGuess) {
        Codes.push_back(LiteralCode(Data[Pos]));
        ++Pos;
        Current = Next;
        continue;
      }
      // The look ahead has already inserted Pos + 1.
      Inserted = Pos + 2;
    }
    Codes.push_back(CopyCode(Current.Length, Current.Distance));
    for (size_t I = Inserted; I < Pos + Current.Length; ++I) {
      Finder.Insert(I);
    }
    Pos += Current.Length;
    Current = Match{0, 0};
    if (Pos < Size) {
      Current = SearchAndInsert(Pos, S.MaxChainLength);
    }
  }
  return Codes;
}

}  // namespace tiano

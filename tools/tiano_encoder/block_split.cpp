#include "tools/tiano_encoder/block_split.h"

#include <algorithm>

#include "tools/tiano_encoder/block_writer.h"

namespace tiano {
namespace {

// A run of at least this many identical codes (copies of 256 at distance 0 in free space) is a
// block of its own, whose sets are single symbols and whose codes take no bits.
constexpr size_t RunBlockCodes = 32;
// Chunks small enough to follow changes in the data, large enough that the trial codes cost
// little time.
constexpr size_t ChunkCodes = 1024;

struct Piece {
  size_t First, Count, Bytes;
  BlockHistogram Histogram;
  uint64_t Bits;  // coded or identity-coded, whichever is smaller
};

uint64_t PieceBits(const BlockHistogram &H, size_t Bytes) {
  return std::min(BlockBits(PlanBlock(H), H), IdentityBits(Bytes));
}

Piece MakePiece(const std::vector<Code> &Codes, size_t First, size_t Count) {
  Piece P{First, Count, 0, {}, 0};
  for (size_t I = First; I < First + Count; ++I) {
    P.Histogram.Add(Codes[I]);
    P.Bytes += CodeBytes(Codes[I]);
  }
  P.Bits = PieceBits(P.Histogram, P.Bytes);
  return P;
}

void SplitRange(const std::vector<Code> &Codes, size_t From, size_t To, size_t MaxCodes,
                std::vector<BlockRange> &Blocks) {
  if (From == To) {
    return;
  }
  size_t Chunk = std::min(ChunkCodes, MaxCodes);
  Piece Current = MakePiece(Codes, From, std::min(Chunk, To - From));
  for (size_t I = From + Current.Count; I < To; I += Chunk) {
    Piece Next = MakePiece(Codes, I, std::min(Chunk, To - I));
    if (Current.Count + Next.Count <= MaxCodes) {
      BlockHistogram Joined = Current.Histogram;
      Joined.Add(Next.Histogram);
      uint64_t JoinedBits = PieceBits(Joined, Current.Bytes + Next.Bytes);
      if (JoinedBits <= Current.Bits + Next.Bits) {
        Current.Count += Next.Count;
        Current.Bytes += Next.Bytes;
        Current.Histogram = Joined;
        Current.Bits = JoinedBits;
        continue;
      }
    }
    Blocks.push_back({Current.First, Current.Count});
    Current = std::move(Next);
  }
  Blocks.push_back({Current.First, Current.Count});
}

bool SameCode(const Code &A, const Code &B) {
  return A.Symbol == B.Symbol && (!IsCopy(A) || A.Distance == B.Distance);
}

}  // namespace

std::vector<BlockRange> SplitBlocks(const std::vector<Code> &Codes, size_t MaxCodes) {
  std::vector<BlockRange> Blocks;
  size_t Pending = 0;
  for (size_t I = 0; I < Codes.size();) {
    size_t J = I + 1;
    while (J < Codes.size() && SameCode(Codes[J], Codes[I])) {
      ++J;
    }
    if (J - I >= RunBlockCodes) {
      SplitRange(Codes, Pending, I, MaxCodes, Blocks);
      for (size_t K = I; K < J; K += MaxBlockCodes) {
        Blocks.push_back({K, std::min<size_t>(MaxBlockCodes, J - K)});
      }
      Pending = J;
    }
    I = J;
  }
  SplitRange(Codes, Pending, Codes.size(), MaxCodes, Blocks);
  return Blocks;
}

}  // namespace tiano

// Tiano stream encoder: a parse into literals and copies (length 3..256, distance = offset - 1),
// block boundaries chosen by the bits they save, then each block with its own canonical codes,
// or identity-coded where coding does not pay (data already compressed).
#include "tools/tiano_encoder/tiano_encoder.h"

#include <algorithm>
#include <stdexcept>

#include "tools/tiano_encoder/block_split.h"
#include "tools/tiano_encoder/block_writer.h"
#include "tools/tiano_encoder/lazy_parse.h"
#include "tools/tiano_encoder/lz_codes.h"
#include "tools/tiano_encoder/optimal_parse.h"

namespace tiano {
namespace {

void PutLittleEndian32(std::vector<uint8_t> &Out, size_t At, uint32_t V) {
  for (int I = 0; I < 4; ++I) {
    Out[At + I] = static_cast<uint8_t>(V >> (8 * I));
  }
}

// Parses of the Best level, each priced by the one before.
constexpr unsigned BestPasses = 4;
// Tree nodes a Best-level search looks at: beyond a few dozen the copies found barely change.
constexpr unsigned BestTreeDepth = 32;

std::vector<Code> Parse(const uint8_t *Data, size_t Size, const EncoderSettings &S) {
  if (S.Level == EncoderLevel::Best) {
    return OptimalParse(Data, Size, {S.WindowBits, S.MaxChainLength, S.NiceLength, BestPasses});
  }
  return LazyParse(Data, Size, {S.WindowBits, S.MaxChainLength, S.NiceLength});
}

// The whole stream for the settings' own parse.
std::vector<uint8_t> Encode(const uint8_t *Data, size_t Size, const EncoderSettings &S) {
  std::vector<Code> Codes = Parse(Data, Size, S);
  BitSink W;
  size_t Covered = 0;  // input bytes the blocks so far stand for
  for (auto [First, Count] : SplitBlocks(Codes, S.BlockCodes)) {
    BlockHistogram H;
    size_t Bytes = 0;
    for (size_t I = First; I < First + Count; ++I) {
      H.Add(Codes[I]);
      Bytes += CodeBytes(Codes[I]);
    }
    BlockPlan Plan = PlanBlock(H);
    if (IdentityBits(Bytes) <= BlockBits(Plan, H)) {
      PutIdentityBlocks(W, Data + Covered, Bytes);
    } else {
      PutBlock(W, Plan, Codes.data() + First, Count);
    }
    Covered += Bytes;
  }
  std::vector<uint8_t> Bits = W.Finish();
  std::vector<uint8_t> Out(8 + Bits.size());
  PutLittleEndian32(Out, 0, static_cast<uint32_t>(Bits.size()));
  PutLittleEndian32(Out, 4, static_cast<uint32_t>(Size));
  std::copy(Bits.begin(), Bits.end(), Out.begin() + 8);
  return Out;
}

}  // namespace

EncoderSettings BestSettings() {
  EncoderSettings S;
  S.MaxChainLength = BestTreeDepth;
  S.Level = EncoderLevel::Best;
  return S;
}

std::vector<uint8_t> CompressTiano(const uint8_t *Data, size_t Size, const EncoderSettings &Settings) {
  if (Size > 0xFFFFFFFFu) {
    throw std::length_error("input of 4 GiB or more");
  }
  EncoderSettings S = Settings;
  S.WindowBits = std::clamp(S.WindowBits, 8u, 30u);
  S.BlockCodes = std::clamp(S.BlockCodes, 1u, MaxBlockCodes);
  S.NiceLength = std::clamp(S.NiceLength, MinMatch, MaxMatch);
  S.MaxChainLength = std::max(S.MaxChainLength, 1u);
  std::vector<uint8_t> Out = Encode(Data, Size, S);
  if (S.Level == EncoderLevel::Best) {
    // The cost-based parse prices each chunk by its own statistics, which can mislead it where
    // the data changes character (noise, then text), so it is not smaller on every input. The
    // default level's parse costs a fraction of its time and makes the Best level never larger.
    EncoderSettings Default = S;
    Default.Level = EncoderLevel::Default;
    Default.MaxChainLength = EncoderSettings{}.MaxChainLength;
    std::vector<uint8_t> Plain = Encode(Data, Size, Default);
    if (Plain.size() < Out.size()) {
      Out = std::move(Plain);
    }
  }
  return Out;
}

}  // namespace tiano

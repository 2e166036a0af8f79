// A plain model of the Tiano decoding rules for differential tests: a bit position into the
// stream (zero bits past CompSize), tables rebuilt symbol by symbol, one byte written at a
// time. Slow and obvious on purpose; the driver's decoder must give the same bytes and status.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace tiano_test {

class ReferenceDecoder {
 public:
  enum Result { Success, Invalid };

  // Decodes into Out (OrigSize bytes, already sized by the caller).
  Result Decode(const uint8_t *Stream, std::vector<uint8_t> &Out) {
    uint32_t CompSize, OrigSize;
    std::memcpy(&CompSize, Stream, 4);
    std::memcpy(&OrigSize, Stream + 4, 4);
    if (OrigSize == 0) {
      return Success;
    }
    Bits = Stream + 8;
    BitLimit = uint64_t{CompSize} * 8;
    Pos = 0;
    std::memset(CTable, 0, sizeof(CTable));
    std::memset(PTable, 0, sizeof(PTable));
    std::memset(Left, 0, sizeof(Left));
    std::memset(Right, 0, sizeof(Right));
    std::memset(CLen, 0, sizeof(CLen));
    std::memset(PLen, 0, sizeof(PLen));
    uint64_t Produced = 0;
    uint32_t Left = 0;
    for (;;) {
      if (Left == 0) {
        Left = Get(16);
        if (Left == 0) {
          Left = 65536;
        }
        if (!ReadShort(19, 3) ) {
          return Invalid;
        }
        ReadChar();
        if (!ReadShort(31, -1)) {
          return Invalid;
        }
      }
      --Left;
      uint32_t C = DecodeIn(CTable, 12, CLen, 510);
      if (C < 256) {
        if (Produced == OrigSize) {
          return Success;
        }
        Out[Produced++] = static_cast<uint8_t>(C);
        continue;
      }
      uint32_t Len = C - 253;
      uint32_t P = DecodeIn(PTable, 8, PLen, 31);
      uint32_t D = P < 2 ? P : (1u << (P - 1)) + Get(P - 1);
      for (uint32_t I = 0; I < Len; ++I) {
        if (Produced == OrigSize) {
          return Success;
        }
        if (D >= Produced) {
          return Invalid;
        }
        Out[Produced] = Out[Produced - D - 1];
        ++Produced;
      }
      if (Produced == OrigSize) {
        return Success;
      }
    }
  }

 private:
  uint32_t Bit(uint64_t At) const {
    return At < BitLimit ? (Bits[At / 8] >> (7 - At % 8)) & 1 : 0;
  }
  uint32_t Peek(unsigned N) const {
    uint32_t V = 0;
    for (unsigned I = 0; I < N; ++I) {
      V = V << 1 | Bit(Pos + I);
    }
    return V;
  }
  uint32_t Get(unsigned N) {
    uint32_t V = Peek(N);
    Pos += N;
    return V;
  }

  // Table entry, then one bit per step while the index is a node; bits past the 32-bit window
  // read as 0; takes as many bits as the length array gives the symbol.
  uint32_t DecodeIn(const uint16_t *Table, unsigned TableBits, const uint8_t *Lengths, uint32_t SetSize) {
    uint32_t Index = Table[Peek(TableBits)];
    for (unsigned K = TableBits; Index >= SetSize; ++K) {
      uint32_t B = K < 32 ? Bit(Pos + K) : 0;
      Index = B ? Right[Index] : Left[Index];
    }
    Pos += Lengths[Index];
    return Index;
  }

  enum Build { Built, Unchanged, Bad };

  Build MakeTable(uint32_t SetSize, const uint8_t *Lengths, unsigned TableBits, uint16_t *Table) {
    uint64_t Total = 0;
    for (uint32_t S = 0; S < SetSize; ++S) {
      if (Lengths[S] >= 1 && Lengths[S] <= 16) {
        Total += 1u << (16 - Lengths[S]);
      }
    }
    if (Total == 0) {
      return Unchanged;
    }
    if (Total != 65536) {
      return Bad;
    }
    // Canonical codes: by length, then symbol; long codes' table slots start empty.
    uint32_t Code = 0;
    uint32_t Codes[510];
    for (unsigned L = 1; L <= 16; ++L) {
      for (uint32_t S = 0; S < SetSize; ++S) {
        if (Lengths[S] == L) {
          Codes[S] = Code;
          Code += 1u << (16 - L);
        }
      }
    }
    for (uint32_t S = 0; S < SetSize; ++S) {
      if (Lengths[S] > TableBits && Lengths[S] <= 16) {
        Table[Codes[S] >> (16 - TableBits)] = 0;
      }
    }
    uint32_t Avail = SetSize;
    for (uint32_t S = 0; S < SetSize; ++S) {
      unsigned L = Lengths[S];
      if (L == 0 || L > 16) {
        continue;
      }
      if (L <= TableBits) {
        for (uint32_t I = 0; I < (1u << (TableBits - L)); ++I) {
          Table[(Codes[S] >> (16 - TableBits)) + I] = static_cast<uint16_t>(S);
        }
        continue;
      }
      uint16_t *Link = &Table[Codes[S] >> (16 - TableBits)];
      for (unsigned K = TableBits; K < L; ++K) {
        if (*Link == 0) {
          Left[Avail] = Right[Avail] = 0;
          *Link = static_cast<uint16_t>(Avail++);
        }
        Link = (Codes[S] >> (15 - K)) & 1 ? &Right[*Link] : &Left[*Link];
      }
      *Link = static_cast<uint16_t>(S);
    }
    return Built;
  }

  bool ReadShort(uint32_t SetSize, int ZeroRunIndex) {
    uint32_t N = Get(5);
    if (N == 0) {
      uint32_t C = Get(5);
      std::memset(PLen, 0, sizeof(PLen));
      if (C >= SetSize) {
        return false;
      }
      for (auto &E : PTable) {
        E = static_cast<uint16_t>(C);
      }
      return true;
    }
    uint32_t I = 0;
    while (I < N) {
      uint32_t C = Peek(3);
      if (C == 7) {
        while (C < 36 && Bit(Pos + 3 + (C - 7))) {
          ++C;
        }
        Pos += C - 3;
      } else {
        Pos += 3;
      }
      PLen[I++] = static_cast<uint8_t>(C);
      if (static_cast<int>(I) == ZeroRunIndex) {
        for (uint32_t Z = Get(2); Z > 0; --Z) {
          PLen[I++] = 0;
        }
      }
    }
    while (I < 31) {
      PLen[I++] = 0;
    }
    return MakeTable(SetSize, PLen, 8, PTable) != Bad;
  }

  void ReadChar() {
    uint32_t N = Get(9);
    if (N == 0) {
      uint32_t C = Get(9);
      std::memset(CLen, 0, sizeof(CLen));
      if (C < 510) {
        for (auto &E : CTable) {
          E = static_cast<uint16_t>(C);
        }
      }
      return;
    }
    uint32_t I = 0;
    while (I < N && I < 510) {
      uint32_t C = DecodeIn(PTable, 8, PLen, 19);
      if (C >= 3) {
        CLen[I++] = static_cast<uint8_t>(C - 2);
        continue;
      }
      uint32_t Z = C == 0 ? 1 : C == 1 ? Get(4) + 3 : Get(9) + 20;
      while (Z-- > 0 && I < 510) {
        CLen[I++] = 0;
      }
    }
    while (I < 510) {
      CLen[I++] = 0;
    }
    MakeTable(510, CLen, 12, CTable);
  }

  const uint8_t *Bits = nullptr;
  uint64_t BitLimit = 0;
  uint64_t Pos = 0;
  uint16_t CTable[4096];
  uint16_t PTable[256];
  uint16_t Left[1019];
  uint16_t Right[1019];
  uint8_t CLen[510];
  uint8_t PLen[31];
};

}  // namespace tiano_test

// A small writer of Tiano streams for decoder tests: MSB-first bits, canonical codes from a
// length list, and block headers with a fixed extra set, so that each test states only the
// fields it is about.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace tiano_test {

class StreamWriter {
 public:
  // Appends the low Width bits of Value, most significant first.
  StreamWriter &Bits(uint64_t Value, unsigned Width) {
    for (unsigned I = Width; I-- > 0;) {
      Bit((Value >> I) & 1);
    }
    return *this;
  }
  StreamWriter &Ones(unsigned Count) {
    for (unsigned I = 0; I < Count; ++I) {
      Bit(1);
    }
    return *this;
  }
  // An extra-set or position-set length: 3 bits below 7, else 7, (Length - 7) ones and a zero.
  StreamWriter &Length(unsigned Value) {
    if (Value < 7) {
      return Bits(Value, 3);
    }
    return Bits(7, 3).Ones(Value - 7).Bits(0, 1);
  }
  // The canonical code of Symbol in a set with the given lengths (by length, then by symbol).
  StreamWriter &Code(const std::vector<unsigned> &Lengths, unsigned Symbol) {
    unsigned Code = 0;
    for (unsigned L = 1; L <= 16; ++L) {
      for (unsigned S = 0; S < Lengths.size(); ++S) {
        if (Lengths[S] != L) {
          continue;
        }
        if (S == Symbol) {
          return Bits(Code, L);
        }
        ++Code;
      }
      Code <<= 1;
    }
    return *this;  // a symbol without a code writes nothing
  }
  // The stream: CompSize, OrigSize, then the bits padded with zeros to a whole byte.
  std::vector<uint8_t> Stream(uint32_t OrigSize) const { return StreamWithCompSize(OrigSize, Data.size()); }
  std::vector<uint8_t> StreamWithCompSize(uint32_t OrigSize, uint32_t CompSize) const {
    std::vector<uint8_t> Out;
    for (uint32_t V : {CompSize, OrigSize}) {
      for (int I = 0; I < 4; ++I) {
        Out.push_back(static_cast<uint8_t>(V >> (8 * I)));
      }
    }
    Out.insert(Out.end(), Data.begin(), Data.end());
    return Out;
  }

 private:
  void Bit(uint64_t B) {
    if (Used % 8 == 0) {
      Data.push_back(0);
    }
    if (B != 0) {
      Data.back() |= static_cast<uint8_t>(0x80 >> (Used % 8));
    }
    ++Used;
  }
  std::vector<uint8_t> Data;
  unsigned Used = 0;
};

// The fixed extra set of WriteCharLengths: symbol 0 (one zero length) has length 1 and the
// symbols 3..18 (lengths 1..16) have length 5, a complete code.
inline std::vector<unsigned> FixedExtraLengths() {
  std::vector<unsigned> L(19, 5);
  L[0] = 1;
  L[1] = L[2] = 0;
  return L;
}

inline void WriteFixedExtraSet(StreamWriter &W) {
  W.Bits(19, 5);                           // extra-set count
  W.Length(1).Length(0).Length(0);         // symbols 0, 1, 2
  W.Bits(0, 2);                            // zero run after the third length: none
  for (unsigned S = 3; S < 19; ++S) {
    W.Length(5);                           // symbols 3..18
  }
}

// The character/length lengths through the fixed extra set, one code per length.
inline void WriteCharLengths(StreamWriter &W, const std::vector<unsigned> &CharLengths) {
  unsigned Count = 0;
  for (unsigned S = 0; S < CharLengths.size(); ++S) {
    if (CharLengths[S] != 0) {
      Count = S + 1;
    }
  }
  W.Bits(Count, 9);                        // character/length count
  for (unsigned S = 0; S < Count; ++S) {
    W.Code(FixedExtraLengths(), CharLengths[S] == 0 ? 0 : CharLengths[S] + 2);
  }
}

inline void WritePositionLengths(StreamWriter &W, const std::vector<unsigned> &PositionLengths) {
  W.Bits(PositionLengths.size(), 5);       // position-set count
  for (unsigned L : PositionLengths) {
    W.Length(L);
  }
}

// Character/length lengths from a map of symbol to length.
inline std::vector<unsigned> CharSet(const std::map<unsigned, unsigned> &Lengths) {
  std::vector<unsigned> L(510, 0);
  for (auto [S, Len] : Lengths) {
    L[S] = Len;
  }
  return L;
}

}  // namespace tiano_test

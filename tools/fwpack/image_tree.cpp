#include "tools/fwpack/image_tree.h"

#include <algorithm>

#include "driver/sections/tiano_decompress.h"
#include "tools/fwpack/depex.h"
#include "tools/fwpack/fv_format.h"
#include "tools/fwpack/lzma_codec.h"

namespace fwpack {

std::string Position(const PayloadOf &Of, size_t Offset) {
  return Of ? "payload offset " + Hex(Offset) + " of " + *Of : Hex(Offset);
}

std::string ShortPosition(const PayloadOf &Of, size_t Offset) { return Of ? "payload " + Hex(Offset) : Hex(Offset); }

// A file marked for update still counts as live: 0x0F passes, while 0x17, with the deleted bit,
// does not.
bool FileNode::Live() const {
  uint8_t S = EffectiveState();
  return (S & file::StateDataValid) && !(S & (file::StateDeleted | file::StateHeaderInvalid));
}

// State bits add up over a file's life, so the latest stage is tested first. 0x07 has three bits
// set and reads as valid; 0x17 reads as deleted.
std::string FileNode::StateName() const {
  uint8_t S = EffectiveState();
  if (S & file::StateHeaderInvalid) return "header-invalid";
  if (S & file::StateDeleted) return "deleted";
  if (S & file::StateMarkedForUpdate) return "marked-for-update";
  if (S & file::StateDataValid) return "valid";
  if (S & file::StateHeaderValid) return "header-only";
  return "under-construction";
}

namespace {

// Depth first, and the first interface section met at a level decides. Volumes inside a section
// are not searched, so a file that wraps a volume does not take the name of a file within it.
std::string FindName(const std::vector<SectionNode> &Sections) {
  for (const SectionNode &S : Sections) {
    if (S.Type == section::TypeUserInterface) {
      return S.Text;
    }
    std::string Inner = FindName(S.Children);
    if (!Inner.empty()) {
      return Inner;
    }
  }
  return "";
}

}  // namespace

std::string FileNode::UserInterfaceName() const { return FindName(Sections); }

bool VolumeNode::ErasesToOnes() const { return (Attributes & volume::ErasePolarity) != 0; }
// The field holds a base-2 logarithm: 4 means 16 bytes. It can reach 31, hence the 64-bit one
// being shifted.
uint64_t VolumeNode::Alignment() const {
  return uint64_t{1} << ((Attributes & volume::AlignmentMask) >> volume::AlignmentShift);
}

namespace {

// Raw files (0x01) and pad files (0xF0) fall outside the range, since their contents need not be
// sections.
bool IsSectionedType(uint8_t Type) { return Type >= file::TypeFreeform && Type <= 0x0F; }

std::string Ucs2Text(const uint8_t *Data, size_t Size) {
  std::string Out;
  // Reads little-endian pairs up to a zero character or the end, and ignores an odd last byte.
  // Anything outside printable ASCII becomes a question mark, which keeps control characters and
  // line breaks out of the listing.
  for (size_t I = 0; I + 1 < Size; I += 2) {
    uint16_t C = static_cast<uint16_t>(Data[I] | Data[I + 1] << 8);
    if (C == 0) {
      break;
    }
    Out += (C >= 0x20 && C < 0x7F) ? static_cast<char>(C) : '?';
  }
  return Out;
}

class Parser {
 public:
  explicit Parser(const ParseLimits &L) : Limits(L) {}

  // Every volume of an image, looked for at each 8-byte boundary (a volume header holds 64-bit
  // fields, and flash layouts put volumes on block boundaries: the ARM images begin with a 4 KiB
  // block that is none). A candidate whose header checksum holds is a volume, damaged if its
  // lengths do not hold; one whose checksum fails is a damaged volume when its lengths and block
  // map hold, and otherwise no volume (a stray "_FVH" in code or data).
  std::vector<VolumeNode> Image(const Buffer &In) {
    std::vector<VolumeNode> Out;
    const Bytes &B = *In;
    size_t At = 0;
    while (B.size() - At >= volume::MinimumHeader) {
      if (Read32(B, At + volume::Signature, "signature") != volume::SignatureValue) {
        At += 8;
        continue;
      }
      bool Checksum = HeaderChecksumHolds(B, At);
      if (!Checksum && !HeaderHolds(B, At)) {
        At += 8;
        continue;
      }
      try {
        Out.push_back(Volume(In, nullptr, At, B.size() - At, 0));
      } catch (const Refusal &R) {
        // The header's own rules do not hold: keep what it says and the reason.
        VolumeNode V;
        V.In = In;
        V.Offset = At;
        V.HeaderChecksumValid = Checksum;
        V.Attributes = Read32(B, At + volume::Attributes, "Attributes");
        V.FileSystem = GuidAt(B.data() + At + volume::FileSystemGuid);
        uint64_t Length = Read64(B, At + volume::FvLength, "FvLength");
        V.Length = Length < volume::MinimumHeader ? 8 : static_cast<size_t>(std::min<uint64_t>(Length, B.size() - At));
        V.HeaderLength = std::min<size_t>(Read16(B, At + volume::HeaderLength, "HeaderLength"), V.Length);
        V.FreeOffset = V.Length;
        V.Damage = R.what();
        Out.push_back(std::move(V));
      }
      At += AlignUp(Out.back().Length, 8);
    }
    return Out;
  }

  // Whether In begins with a firmware file: a header whose checksum holds, a defined type and a
  // size that fits. An all-zero header sums to zero too; its type and size tell it apart.
  static bool BeginsWithFile(const Bytes &In) {
    if (In.size() < file::HeaderSize) {
      return false;
    }
    Bytes Header(In.begin(), In.begin() + file::HeaderSize);
    Header[file::DataChecksum] = 0;
    Header[file::State] = 0;
    uint64_t Size = Read24(In, file::Size, "file size");
    if (In[file::Attributes] & file::AttribLargeFile) {
      if (In.size() < file::LargeHeaderSize) {
        return false;
      }
      Header.assign(In.begin(), In.begin() + file::LargeHeaderSize);
      Header[file::DataChecksum] = 0;
      Header[file::State] = 0;
      Size = Read64(In, file::ExtendedSize, "file ExtendedSize");
    }
    return Sum8(Header.data(), Header.size()) == 0 && In[file::Type] != 0 && Size >= Header.size() &&
           Size <= In.size();
  }

  std::vector<FileNode> FileList(const Buffer &In) {
    std::vector<FileNode> Out;
    size_t At = 0;
    if (In->size() < file::HeaderSize) {
      throw Refusal("input of " + std::to_string(In->size()) + " bytes is neither a firmware image nor a file");
    }
    if (!BeginsWithFile(*In)) {
      throw Refusal("no firmware file at 0x0: no file header whose checksum holds, of a known type and a size "
                    "that fits");
    }
    // The erase polarity of the volume it was made for, from the state's unused high bits.
    bool Ones = ((*In)[file::State] & 0x80) != 0;
    while (At < In->size()) {
      if (In->size() - At < file::HeaderSize) {
        throw Refusal("bytes at " + Hex(At) + " are too few for a file header");
      }
      Out.push_back(File(In, nullptr, At, In->size(), Ones, true, 0));
      At = AlignUp(At + Out.back().Size, file::FileAlignment);
    }
    return Out;
  }

 private:
  // Held by reference, so the limits must outlive the parser.
  const ParseLimits &Limits;
  uint64_t Decoded = 0;
  size_t Nodes = 0;

  void Count() {
    if (++Nodes > Limits.MaxNodes) {
      throw Refusal("more than " + std::to_string(Limits.MaxNodes) + " volumes, files and sections");
    }
  }
  void Enter(unsigned Depth, const PayloadOf &Of, size_t At) {
    if (Depth > Limits.MaxDepth) {
      throw Refusal("nesting deeper than " + std::to_string(Limits.MaxDepth) + " levels at " + Position(Of, At));
    }
  }
  uint64_t DecodeBudget() const { return Limits.MaxDecodedBytes - Decoded; }
  void Spend(uint64_t Bytes) { Decoded += Bytes; }

  static bool HeaderChecksumHolds(const Bytes &B, size_t At) {
    size_t HeaderLength = Read16(B, At + volume::HeaderLength, "header length");
    if (HeaderLength < volume::MinimumHeader || HeaderLength % 2 || HeaderLength > B.size() - At) {
      return false;
    }
    uint16_t Sum = 0;
    for (size_t I = 0; I < HeaderLength; I += 2) {
      Sum = static_cast<uint16_t>(Sum + Read16(B, At + I, "header"));
    }
    return Sum == 0;
  }

  // The header's lengths and block map hold (its checksum aside): FvLength fits the image, the
  // header fits FvLength, the block map ends inside the header and adds up to FvLength.
  static bool HeaderHolds(const Bytes &B, size_t At) {
    uint64_t Length = Read64(B, At + volume::FvLength, "FvLength");
    size_t HeaderLength = Read16(B, At + volume::HeaderLength, "header length");
    if (Length > B.size() - At || HeaderLength < volume::MinimumHeader || HeaderLength % 2 ||
        HeaderLength > Length) {
      return false;
    }
    uint64_t Mapped = 0;
    for (size_t Entry = volume::BlockMap; Entry + 8 <= HeaderLength; Entry += 8) {
      uint64_t Count = Read32(B, At + Entry, "NumBlocks"), Size = Read32(B, At + Entry + 4, "Length");
      if (Count == 0 && Size == 0) {
        return Mapped == Length;
      }
      Mapped += Count * Size;
      if (Mapped > Length) {
        return false;
      }
    }
    return false;
  }

  VolumeNode Volume(const Buffer &In, const PayloadOf &Of, size_t At, size_t Available, unsigned Depth) {
    Enter(Depth, Of, At);
    Count();
    const Bytes &B = *In;
    std::string Where = "volume at " + Position(Of, At);
    VolumeNode V;
    V.In = In;
    V.Of = Of;
    V.Offset = At;
    if (Available < volume::MinimumHeader) {
      throw Refusal(Where + ": " + std::to_string(Available) + " bytes are too few for a volume header");
    }
    if (Read32(B, At + volume::Signature, "signature") != volume::SignatureValue) {
      throw Refusal(Where + ": no \"_FVH\" signature");
    }
    uint64_t Length = Read64(B, At + volume::FvLength, "FvLength");
    V.HeaderLength = Read16(B, At + volume::HeaderLength, "HeaderLength");
    V.Attributes = Read32(B, At + volume::Attributes, "Attributes");
    V.FileSystem = GuidAt(B.data() + At + volume::FileSystemGuid);
    if (Length > Available) {
      throw Refusal(Where + ": FvLength " + Hex(Length) + " runs past its parent (" + Hex(Available) + " bytes)");
    }
    if (V.HeaderLength < volume::MinimumHeader || V.HeaderLength > Length || V.HeaderLength % 2) {
      throw Refusal(Where + ": HeaderLength " + Hex(V.HeaderLength) + " does not fit FvLength " + Hex(Length));
    }
    V.Length = static_cast<size_t>(Length);
    uint16_t Sum = 0;
    for (size_t I = 0; I < V.HeaderLength; I += 2) {
      Sum = static_cast<uint16_t>(Sum + Read16(B, At + I, "volume header"));
    }
    V.HeaderChecksumValid = Sum == 0;
    // The block map ends with {0, 0} inside the header; its blocks add up to FvLength.
    uint64_t Mapped = 0;
    size_t Entry = volume::BlockMap;
    for (;; Entry += 8) {
      if (Entry + 8 > V.HeaderLength) {
        throw Refusal(Where + ": the block map has no end inside the header");
      }
      uint64_t Count = Read32(B, At + Entry, "NumBlocks"), Size = Read32(B, At + Entry + 4, "Length");
      if (Count == 0 && Size == 0) {
        break;
      }
      Mapped += Count * Size;
      if (Mapped > Length) {
        break;
      }
    }
    if (Mapped != Length) {
      // Firmware finds a volume's files by FvLength; the block map only describes the flash's
      // erase blocks, and some variable stores map the whole device. Shown, not refused.
      V.Note = "its block map covers " + Hex(Mapped) + " bytes, not FvLength " + Hex(Length);
    }
    size_t ExtOffset = Read16(B, At + volume::ExtHeaderOffset, "ExtHeaderOffset");
    if (ExtOffset != 0) {
      if (ExtOffset < V.HeaderLength || ExtOffset + volume::ExtHeaderMinimum > V.Length) {
        throw Refusal(Where + ": ExtHeaderOffset " + Hex(ExtOffset) + " lies outside the volume's data");
      }
      uint32_t ExtSize = Read32(B, At + ExtOffset + 16, "ExtHeaderSize");
      if (ExtSize < volume::ExtHeaderMinimum || ExtSize > V.Length - ExtOffset) {
        throw Refusal(Where + ": ExtHeaderSize " + Hex(ExtSize) + " runs past the volume");
      }
      V.Name = GuidAt(B.data() + At + ExtOffset);
    }
    V.KnownFileSystem = V.FileSystem == FileSystem2Guid() || V.FileSystem == FileSystem3Guid();
    V.LargeFiles = V.FileSystem == FileSystem3Guid();
    V.FreeOffset = V.Length;
    if (!V.KnownFileSystem) {
      return V;
    }
    uint8_t Erase = V.EraseByte();
    size_t Pos = AlignUp(V.HeaderLength, file::FileAlignment);
    auto Erased = [&](size_t From) {
      return std::all_of(B.begin() + static_cast<ptrdiff_t>(At + From),
                         B.begin() + static_cast<ptrdiff_t>(At + V.Length), [Erase](uint8_t X) { return X == Erase; });
    };
    try {
      while (Pos + file::HeaderSize <= V.Length) {
        const uint8_t *H = B.data() + At + Pos;
        if (std::all_of(H, H + file::HeaderSize, [Erase](uint8_t X) { return X == Erase; })) {
          V.FreeOffset = Pos;
          V.FreeSpaceErased = Erased(Pos);
          return V;
        }
        V.Files.push_back(File(In, Of, At + Pos, At + V.Length, V.ErasesToOnes(), V.LargeFiles, Depth));
        Pos = AlignUp(Pos + V.Files.back().Size, file::FileAlignment);
      }
    } catch (const Refusal &R) {
      // The volume ends here for this reader; what follows the damage is unknown, so none of it
      // counts as free.
      V.Damage = R.what();
      V.FreeOffset = V.Length;
      V.FreeSpaceErased = false;
      return V;
    }
    V.FreeOffset = std::min(Pos, V.Length);
    V.FreeSpaceErased = Erased(V.FreeOffset);
    return V;
  }

  FileNode File(const Buffer &In, const PayloadOf &Of, size_t At, size_t End, bool Ones, bool LargeAllowed,
                unsigned Depth) {
    Count();
    const Bytes &B = *In;
    std::string Where = "file at " + Position(Of, At);
    FileNode F;
    F.In = In;
    F.Of = Of;
    F.Offset = At;
    F.ErasesToOnes = Ones;
    F.Name = GuidAt(B.data() + At);
    F.Type = Read8(B, At + file::Type, "file type");
    F.Attributes = Read8(B, At + file::Attributes, "file attributes");
    F.State = Read8(B, At + file::State, "file state");
    uint64_t Size = Read24(B, At + file::Size, "file size");
    F.HeaderSize = file::HeaderSize;
    if (F.Attributes & file::AttribLargeFile) {
      if (!LargeAllowed) {
        throw Refusal(Where + ": a large file in a volume whose file system has none");
      }
      F.HeaderSize = file::LargeHeaderSize;
      Size = Read64(B, At + file::ExtendedSize, "file ExtendedSize");
    }
    if (Size < F.HeaderSize || Size > End - At) {
      throw Refusal(Where + " (" + FormatGuid(F.Name) + "): size " + Hex(Size) + " runs past its volume or is " +
                    "smaller than its header");
    }
    F.Size = static_cast<size_t>(Size);
    Bytes Header(B.begin() + static_cast<ptrdiff_t>(At), B.begin() + static_cast<ptrdiff_t>(At + F.HeaderSize));
    uint8_t Stored = Header[file::DataChecksum];
    Header[file::DataChecksum] = 0;
    Header[file::State] = 0;
    F.HeaderChecksumValid = Sum8(Header.data(), Header.size()) == 0;
    if (F.Attributes & file::AttribChecksum) {
      F.DataChecksumValid =
          static_cast<uint8_t>(Sum8(B.data() + At + F.HeaderSize, F.Size - F.HeaderSize) + Stored) == 0;
    } else {
      F.DataChecksumValid = Stored == file::FixedChecksum;
    }
    F.Sectioned = IsSectionedType(F.Type) && F.Live();
    if (F.Sectioned) {
      F.Sections = Stream(In, Of, At + F.HeaderSize, At + F.Size, Depth);
    }
    return F;
  }

  std::vector<SectionNode> Stream(const Buffer &In, const PayloadOf &Of, size_t Start, size_t End, unsigned Depth) {
    std::vector<SectionNode> Out;
    size_t Pos = Start;
    while (true) {
      Pos = Start + AlignUp(Pos - Start, section::StreamAlignment);
      if (Pos >= End) {
        break;
      }
      Out.push_back(Section(In, Of, Pos, End, Depth));
      Pos += Out.back().Size;
    }
    return Out;
  }

  SectionNode Section(const Buffer &In, const PayloadOf &Of, size_t At, size_t End, unsigned Depth) {
    Count();
    const Bytes &B = *In;
    std::string Where = "section at " + Position(Of, At);
    SectionNode S;
    S.In = In;
    S.Of = Of;
    S.Offset = At;
    if (End - At < section::HeaderSize) {
      throw Refusal(Where + ": " + std::to_string(End - At) + " bytes are too few for a section header");
    }
    uint64_t Size = Read24(B, At, "section size");
    S.Type = Read8(B, At + 3, "section type");
    S.HeaderSize = section::HeaderSize;
    if (Size == section::LargeSizeMarker) {
      if (End - At < section::LargeHeaderSize) {
        throw Refusal(Where + ": too few bytes for a large section header");
      }
      S.HeaderSize = section::LargeHeaderSize;
      Size = Read32(B, At + 4, "section ExtendedSize");
    }
    if (Size < S.HeaderSize || Size > End - At) {
      throw Refusal(Where + " (" + SectionTypeName(S.Type) + "): size " + Hex(Size) +
                    " runs past its parent or is smaller than its header");
    }
    S.Size = static_cast<size_t>(Size);
    size_t Body = At + S.HeaderSize, BodySize = S.Size - S.HeaderSize;
    switch (S.Type) {
      case section::TypeGuidDefined: Guided(S, Where, Depth); break;
      case section::TypeCompression: Compression(S, Where, Depth); break;
      case section::TypeFirmwareVolumeImage:
        S.Content = In;
        S.ContentOf = Of;
        S.ContentOffset = Body;
        S.ContentSize = BodySize;
        S.Volumes.push_back(Volume(In, Of, Body, BodySize, Depth + 1));
        break;
      case section::TypeUserInterface: S.Text = Ucs2Text(B.data() + Body, BodySize); break;
      case section::TypeVersion:
        if (BodySize >= 2) {
          S.Text = "build " + std::to_string(Read16(B, Body, "BuildNumber")) + " \"" +
                   Ucs2Text(B.data() + Body + 2, BodySize - 2) + "\"";
        }
        break;
      case section::TypeDxeDepex:
      case section::TypePeiDepex:
      case section::TypeMmDepex:
        try {
          S.Text = DescribeDepex(B.data() + Body, BodySize);
        } catch (const Refusal &R) {
          S.Note = std::string("malformed: ") + R.what();
        }
        break;
      default: break;
    }
    return S;
  }

  // Content is S's inner stream: S.In itself (ContentOf null) or a payload S decoded.
  void Inner(SectionNode &S, Buffer Content, PayloadOf ContentOf, size_t Offset, size_t Size, unsigned Depth) {
    Enter(Depth + 1, S.Of, S.Offset);
    S.Content = std::move(Content);
    S.ContentOf = std::move(ContentOf);
    S.ContentOffset = Offset;
    S.ContentSize = Size;
    S.Children = Stream(S.Content, S.ContentOf, Offset, Offset + Size, Depth + 1);
  }

  static PayloadOf PayloadOfSection(const char *Encoding, const SectionNode &S) {
    return std::make_shared<const std::string>(std::string("the ") + Encoding + " section at " +
                                               Position(S.Of, S.Offset));
  }

  void Guided(SectionNode &S, const std::string &Where, unsigned Depth) {
    const Bytes &B = *S.In;
    if (S.Size < S.HeaderSize + section::GuidedFields) {
      throw Refusal(Where + ": too short for a GUID-defined section header");
    }
    size_t Fields = S.Offset + S.HeaderSize;
    S.Definition = GuidAt(B.data() + Fields);
    S.DataOffset = Read16(B, Fields + 16, "DataOffset");
    S.GuidedAttributes = Read16(B, Fields + 18, "Attributes");
    if (S.DataOffset < S.HeaderSize + section::GuidedFields || S.DataOffset > S.Size) {
      throw Refusal(Where + ": DataOffset " + Hex(S.DataOffset) + " lies outside the section");
    }
    size_t Data = S.Offset + S.DataOffset, DataSize = S.Size - S.DataOffset;
    if (S.Definition == LzmaSectionGuid()) {
      std::shared_ptr<Bytes> Out;
      try {
        Out = std::make_shared<Bytes>(DecompressLzma(B.data() + Data, DataSize, DecodeBudget()));
      } catch (const Refusal &R) {
        throw Refusal(Where + " (LZMA, its data at " + Position(S.Of, Data) + "): " + R.what());
      }
      Spend(Out->size());
      Inner(S, Out, PayloadOfSection("LZMA", S), 0, Out->size(), Depth);
    } else if (S.Definition == TianoSectionGuid()) {
      if (DataSize < TianoHeaderSize) {
        throw Refusal(Where + ": Tiano data shorter than its 8-byte header");
      }
      uint32_t CompSize = Read32(B, Data, "CompSize"), OrigSize = Read32(B, Data + 4, "OrigSize");
      if (uint64_t{CompSize} + TianoHeaderSize > DataSize) {
        throw Refusal(Where + ": Tiano CompSize " + Hex(CompSize) + " runs past the section");
      }
      if (OrigSize > DecodeBudget()) {
        throw Refusal(Where + ": Tiano OrigSize " + Hex(OrigSize) + " is more than the decode limit allows");
      }
      auto Out = std::make_shared<Bytes>(OrigSize);
      Bytes Scratch(TianoScratchSize);
      if (DecompressTianoStream(B.data() + Data, Out->data(), Scratch.data()) != EFI_SUCCESS) {
        throw Refusal(Where + ": the Tiano stream does not decode");
      }
      Spend(Out->size());
      Inner(S, Out, PayloadOfSection("Tiano", S), 0, Out->size(), Depth);
    } else if (!(S.GuidedAttributes & section::GuidedProcessingRequired)) {
      Inner(S, S.In, S.Of, Data, DataSize, Depth);
    } else {
      S.Note = "not decoded: an encoding this tool does not know";
    }
  }

  void Compression(SectionNode &S, const std::string &Where, unsigned Depth) {
    const Bytes &B = *S.In;
    if (S.Size < S.HeaderSize + section::CompressionFields) {
      throw Refusal(Where + ": too short for a compression section header");
    }
    size_t Fields = S.Offset + S.HeaderSize;
    uint32_t Uncompressed = Read32(B, Fields, "UncompressedLength");
    S.CompressionType = Read8(B, Fields + 4, "CompressionType");
    size_t Data = Fields + section::CompressionFields, DataSize = S.Offset + S.Size - Data;
    if (S.CompressionType == section::NotCompressed) {
      if (Uncompressed != DataSize) {
        throw Refusal(Where + ": UncompressedLength " + Hex(Uncompressed) + " differs from the " +
                      std::to_string(DataSize) + " bytes it holds");
      }
      Inner(S, S.In, S.Of, Data, DataSize, Depth);
    } else {
      S.Note = "not decoded: compression type " + std::to_string(S.CompressionType);
    }
  }
};

}  // namespace

ImageTree ParseInput(Buffer Data, const ParseLimits &Limits) {
  ImageTree T;
  T.InputSize = Data->size();
  Parser P(Limits);
  T.Volumes = P.Image(Data);
  if (T.Volumes.empty()) {
    if (!Parser::BeginsWithFile(*Data)) {
      throw Refusal("no firmware volume found, and it is no firmware file either");
    }
    T.Files = P.FileList(Data);
  }
  return T;
}

// For input that must be files: a volume image gets no special treatment here and its first bytes
// are read as a file header.
std::vector<FileNode> ParseFileList(Buffer Data, const ParseLimits &Limits) {
  Parser P(Limits);
  return P.FileList(Data);
}

namespace {

std::string FirstDamage(const std::vector<SectionNode> &Sections);

std::string FirstDamage(const std::vector<FileNode> &Files) {
  for (const FileNode &F : Files) {
    std::string Where = "file " + FormatGuid(F.Name) + " at " + Position(F.Of, F.Offset);
    if (!F.HeaderChecksumValid) {
      return Where + ": its header checksum does not hold";
    }
    if (!F.DataChecksumValid) {
      return Where + ": its data checksum does not hold";
    }
    std::string Inner = FirstDamage(F.Sections);
    if (!Inner.empty()) {
      return Inner;
    }
  }
  return "";
}

std::string FirstDamage(const std::vector<SectionNode> &Sections) {
  for (const SectionNode &S : Sections) {
    for (const VolumeNode &V : S.Volumes) {
      std::string Inner = FirstDamage(V);
      if (!Inner.empty()) {
        return Inner;
      }
    }
    std::string Inner = FirstDamage(S.Children);
    if (!Inner.empty()) {
      return Inner;
    }
  }
  return "";
}

}  // namespace

std::string FirstDamage(const VolumeNode &V) {
  std::string Where = "volume at " + Position(V.Of, V.Offset);
  if (!V.HeaderChecksumValid) {
    return Where + ": its header checksum does not hold";
  }
  if (!V.Damage.empty()) {
    return V.Damage;
  }
  return FirstDamage(V.Files);
}

}  // namespace fwpack

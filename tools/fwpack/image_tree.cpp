/*
 * Turns an image or a bare list of files into a tree of volumes, files and sections. ParseInput
 * picks the form from the signature; after that Volume calls File, File calls Stream, and Stream
 * calls Section, which may lead into a decoded payload or a nested volume and start over. Nodes
 * hold a shared buffer and an offset into it, so decoded data stays alive with the nodes that
 * refer to it. One Parser serves one input, because its node count and decode budget add up over
 * the whole tree. Structural damage throws Refusal, while bad checksums and malformed dependency
 * expressions are recorded in the node.
 */
#include "tools/fwpack/image_tree.h"

#include <algorithm>

#include "driver/sections/tiano_decompress.h"
#include "tools/fwpack/depex.h"
#include "tools/fwpack/fv_format.h"
#include "tools/fwpack/lzma_codec.h"

namespace fwpack {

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

  std::vector<VolumeNode> Image(const Buffer &In) {
    std::vector<VolumeNode> Out;
    size_t At = 0;
    while (At + volume::MinimumHeader <= In->size()) {
      // Offset 0 is parsed without the test, so a damaged first volume is reported with its exact
      // fault instead of being skipped. Later ones need a signature and a valid header checksum,
      // because the scan crosses arbitrary data that may contain the signature by chance.
      if (At == 0 || LooksLikeVolume(*In, At)) {
        Out.push_back(Volume(In, At, In->size() - At, 0));
        // Jumping the whole length keeps nested volumes out of the top level. Volume makes sure
        // that the length is at least the header's, so the scan moves forward.
        At += Out.back().Length;
      } else {
        At += 16;
      }
    }
    if (Out.empty()) {
      throw Refusal("no firmware volume found (no \"_FVH\" header with a valid checksum)");
    }
    return Out;
  }

  std::vector<FileNode> FileList(const Buffer &In) {
    std::vector<FileNode> Out;
    size_t At = 0;
    if (In->size() < file::HeaderSize) {
      throw Refusal("input of " + std::to_string(In->size()) + " bytes is neither a firmware image nor a file");
    }
    // The erase polarity of the volume it was made for, from the state's unused high bits.
    bool Ones = ((*In)[file::State] & 0x80) != 0;
    while (At < In->size()) {
      if (In->size() - At < file::HeaderSize) {
        throw Refusal("bytes at " + Hex(At) + " are too few for a file header");
      }
      Out.push_back(File(In, At, In->size(), 0, Ones, true, 0));
      // Files follow each other at 8-byte steps: one of 0x2D bytes at 0 puts the next at 0x30. If
      // the rounding passes the end of the input, the loop simply stops.
      At = AlignUp(At + Out.back().Size, file::FileAlignment);
    }
    return Out;
  }

 private:
  // Held by reference, so the limits must outlive the parser.
  const ParseLimits &Limits;
  uint64_t Decoded = 0;
  size_t Nodes = 0;

  // Volume, File and Section each call this before storing a node, which bounds the memory and
  // time that an input of many tiny nodes can take.
  void Count() {
    if (++Nodes > Limits.MaxNodes) {
      throw Refusal("more than " + std::to_string(Limits.MaxNodes) + " volumes, files and sections");
    }
  }
  void Enter(unsigned Depth, size_t At) {
    if (Depth > Limits.MaxDepth) {
      throw Refusal("nesting deeper than " + std::to_string(Limits.MaxDepth) + " levels at " + Hex(At));
    }
  }
  // What is left for decoded data over the whole input, not per section. Each decoded payload must
  // be passed to Spend, or nested compression could expand without a common bound.
  uint64_t DecodeBudget() const { return Limits.MaxDecodedBytes - Decoded; }
  void Spend(uint64_t Bytes) { Decoded += Bytes; }

  static bool LooksLikeVolume(const Bytes &B, size_t At) {
    if (B.size() - At < volume::MinimumHeader || Read32(B, At + volume::Signature, "signature") !=
                                                    volume::SignatureValue) {
      return false;
    }
    size_t HeaderLength = Read16(B, At + volume::HeaderLength, "header length");
    // The length must be even because the sum below reads 16-bit words, and it must fit the buffer
    // so that those reads stay inside it.
    if (HeaderLength < volume::MinimumHeader || HeaderLength % 2 || HeaderLength > B.size() - At) {
      return false;
    }
    uint16_t Sum = 0;
    for (size_t I = 0; I < HeaderLength; I += 2) {
      // The stored checksum is part of the sum and is chosen to bring it to 0 modulo 65536; the
      // cast drops the carries.
      Sum = static_cast<uint16_t>(Sum + Read16(B, At + I, "header"));
    }
    return Sum == 0;
  }

  VolumeNode Volume(const Buffer &In, size_t At, size_t Available, unsigned Depth) {
    Enter(Depth, At);
    Count();
    const Bytes &B = *In;
    std::string Where = "volume at " + Hex(At);
    VolumeNode V;
    V.In = In;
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
    // Compared as 64 bits before being narrowed to size_t. Available ends at the parent's edge, so
    // a nested volume cannot claim bytes beyond the section holding it.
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
    // A wrong sum is only recorded, so that a listing can still show the volume.
    V.HeaderChecksumValid = Sum == 0;
    // The block map ends with {0, 0} inside the header; its blocks add up to FvLength.
    uint64_t Mapped = 0;
    size_t Entry = volume::BlockMap;
    for (;; Entry += 8) {
      if (Entry + 8 > V.HeaderLength) {
        throw Refusal(Where + ": the block map has no end inside the header");
      }
      // Widened to 64 bits so that the product of two 32-bit fields does not wrap. 16 blocks of
      // 0x1000 bytes add 0x10000.
      uint64_t Count = Read32(B, At + Entry, "NumBlocks"), Size = Read32(B, At + Entry + 4, "Length");
      if (Count == 0 && Size == 0) {
        break;
      }
      Mapped += Count * Size;
      // Leaving early stops the total from growing further; the comparison after the loop then
      // refuses the volume.
      if (Mapped > Length) {
        break;
      }
    }
    if (Mapped != Length) {
      throw Refusal(Where + ": the block map covers " + Hex(Mapped) + " bytes, FvLength is " + Hex(Length));
    }
    size_t ExtOffset = Read16(B, At + volume::ExtHeaderOffset, "ExtHeaderOffset");
    if (ExtOffset != 0) {
      // The offset counts from the start of the volume. The fixed fields must fit before
      // ExtHeaderSize, 16 bytes in, can be read; the subtraction below then cannot go negative.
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
    // Until the files are walked, the volume counts as full, so one with an unknown file system
    // reports no free space.
    V.FreeOffset = V.Length;
    if (!V.KnownFileSystem) {
      return V;
    }
    uint8_t Erase = V.EraseByte();
    // Positions are relative to the volume, because files are aligned to its start and not to that
    // of the buffer.
    size_t Pos = AlignUp(V.HeaderLength, file::FileAlignment);
    while (Pos + file::HeaderSize <= V.Length) {
      const uint8_t *H = B.data() + At + Pos;
      // A header made up of erased bytes marks the end of the files. The rest of the volume is
      // then checked too, since data written into free space would otherwise go unnoticed.
      if (std::all_of(H, H + file::HeaderSize, [Erase](uint8_t X) { return X == Erase; })) {
        V.FreeOffset = Pos;
        V.FreeSpaceErased = std::all_of(B.begin() + static_cast<ptrdiff_t>(At + Pos),
                                        B.begin() + static_cast<ptrdiff_t>(At + V.Length),
                                        [Erase](uint8_t X) { return X == Erase; });
        return V;
      }
      V.Files.push_back(File(In, At + Pos, At + V.Length, At, V.ErasesToOnes(), V.LargeFiles, Depth));
      Pos = AlignUp(Pos + V.Files.back().Size, file::FileAlignment);
    }
    // Rounding up after the last file can pass the end of the volume, so it is cut back. The space
    // left here is smaller than a file header.
    V.FreeOffset = std::min(Pos, V.Length);
    V.FreeSpaceErased = std::all_of(B.begin() + static_cast<ptrdiff_t>(At + V.FreeOffset),
                                    B.begin() + static_cast<ptrdiff_t>(At + V.Length),
                                    [Erase](uint8_t X) { return X == Erase; });
    return V;
  }

  FileNode File(const Buffer &In, size_t At, size_t End, size_t VolumeStart, bool Ones, bool LargeAllowed,
                unsigned Depth) {
    Count();
    const Bytes &B = *In;
    std::string Where = "file at " + Hex(At);
    FileNode F;
    F.In = In;
    F.Offset = At;
    F.ErasesToOnes = Ones;
    F.Name = GuidAt(B.data() + At);
    F.Type = Read8(B, At + file::Type, "file type");
    F.Attributes = Read8(B, At + file::Attributes, "file attributes");
    F.State = Read8(B, At + file::State, "file state");
    uint64_t Size = Read24(B, At + file::Size, "file size");
    F.HeaderSize = file::HeaderSize;
    // The 24-bit size is replaced by the 64-bit one, and the header grows from 24 to 32 bytes,
    // which moves the start of the data.
    if (F.Attributes & file::AttribLargeFile) {
      if (!LargeAllowed) {
        throw Refusal(Where + ": a large file in a volume whose file system has none");
      }
      F.HeaderSize = file::LargeHeaderSize;
      Size = Read64(B, At + file::ExtendedSize, "file ExtendedSize");
    }
    // Refusing sizes below the header also guarantees that the callers' loops advance; a size of 0
    // would keep them at the same file.
    if (Size < F.HeaderSize || Size > End - At) {
      throw Refusal(Where + " (" + FormatGuid(F.Name) + "): size " + Hex(Size) + " runs past its volume or is " +
                    "smaller than its header");
    }
    F.Size = static_cast<size_t>(Size);
    // Works on a copy, because the header checksum is taken with the data checksum and the state
    // as zero. The state changes during a file's life, so counting it would invalidate the sum.
    // Stored keeps the original byte for the data check.
    Bytes Header(B.begin() + static_cast<ptrdiff_t>(At), B.begin() + static_cast<ptrdiff_t>(At + F.HeaderSize));
    uint8_t Stored = Header[file::DataChecksum];
    Header[file::DataChecksum] = 0;
    Header[file::State] = 0;
    F.HeaderChecksumValid = Sum8(Header.data(), Header.size()) == 0;
    // Data and stored byte must add up to 0 modulo 256: data summing to 0x30 needs a stored 0xD0.
    // Without the attribute the byte has to be the fixed marker.
    if (F.Attributes & file::AttribChecksum) {
      F.DataChecksumValid =
          static_cast<uint8_t>(Sum8(B.data() + At + F.HeaderSize, F.Size - F.HeaderSize) + Stored) == 0;
    } else {
      F.DataChecksumValid = Stored == file::FixedChecksum;
    }
    (void)VolumeStart;
    // The contents of dead files are not parsed, so leftovers of a deleted or half-written file
    // cannot get the whole image refused.
    F.Sectioned = IsSectionedType(F.Type) && F.Live();
    if (F.Sectioned) {
      F.Sections = Stream(In, At + F.HeaderSize, At + F.Size, Depth);
    }
    return F;
  }

  std::vector<SectionNode> Stream(const Buffer &In, size_t Start, size_t End, unsigned Depth) {
    std::vector<SectionNode> Out;
    size_t Pos = Start;
    while (true) {
      // Alignment counts from the start of the stream, not of the buffer. In a stream starting at
      // 0x2A, a section of 5 bytes is followed by one at 0x32, which is 8 bytes in.
      Pos = Start + AlignUp(Pos - Start, section::StreamAlignment);
      if (Pos >= End) {
        break;
      }
      Out.push_back(Section(In, Pos, End, Depth));
      Pos += Out.back().Size;
    }
    return Out;
  }

  SectionNode Section(const Buffer &In, size_t At, size_t End, unsigned Depth) {
    Count();
    const Bytes &B = *In;
    std::string Where = "section at " + Hex(At);
    SectionNode S;
    S.In = In;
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
    // Both ends matter: the upper bound keeps the body inside its parent, and the lower one keeps
    // BodySize from wrapping and Stream moving.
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
        S.ContentOffset = Body;
        S.ContentSize = BodySize;
        S.Volumes.push_back(Volume(In, Body, BodySize, Depth + 1));
        break;
      case section::TypeUserInterface: S.Text = Ucs2Text(B.data() + Body, BodySize); break;
      case section::TypeVersion:
        // The text follows a 16-bit build number; a body too short for that number is left without
        // text.
        if (BodySize >= 2) {
          S.Text = "build " + std::to_string(Read16(B, Body, "BuildNumber")) + " \"" +
                   Ucs2Text(B.data() + Body + 2, BodySize - 2) + "\"";
        }
        break;
      case section::TypeDxeDepex:
      case section::TypePeiDepex:
      case section::TypeMmDepex:
        // A bad expression does not affect where the next section starts, so it becomes a note and
        // parsing goes on.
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

  // Common way down for payloads read in place and decoded ones: S keeps a reference to the
  // buffer, and the children's offsets count within it. Depth is checked here because wrapped
  // sections can nest without any volume between them.
  void Inner(SectionNode &S, Buffer Content, size_t Offset, size_t Size, unsigned Depth) {
    Enter(Depth + 1, S.Offset);
    S.Content = std::move(Content);
    S.ContentOffset = Offset;
    S.ContentSize = Size;
    S.Children = Stream(S.Content, Offset, Offset + Size, Depth + 1);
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
    // DataOffset counts from the start of the section, common header included, so with a 4-byte
    // header the smallest value is 24. The upper bound keeps DataSize from wrapping.
    if (S.DataOffset < S.HeaderSize + section::GuidedFields || S.DataOffset > S.Size) {
      throw Refusal(Where + ": DataOffset " + Hex(S.DataOffset) + " lies outside the section");
    }
    size_t Data = S.Offset + S.DataOffset, DataSize = S.Size - S.DataOffset;
    if (S.Definition == LzmaSectionGuid()) {
      auto Out = std::make_shared<Bytes>(DecompressLzma(B.data() + Data, DataSize, DecodeBudget()));
      Spend(Out->size());
      Inner(S, Out, 0, Out->size(), Depth);
    } else if (S.Definition == TianoSectionGuid()) {
      if (DataSize < TianoHeaderSize) {
        throw Refusal(Where + ": Tiano data shorter than its 8-byte header");
      }
      uint32_t CompSize = Read32(B, Data, "CompSize"), OrigSize = Read32(B, Data + 4, "OrigSize");
      // The decoder receives bare pointers without lengths, so the size the stream claims is
      // compared with the section here. The sum is taken in 64 bits, as CompSize near the 32-bit
      // maximum would wrap.
      if (uint64_t{CompSize} + TianoHeaderSize > DataSize) {
        throw Refusal(Where + ": Tiano CompSize " + Hex(CompSize) + " runs past the section");
      }
      // Tested before the buffer is allocated, so a huge OrigSize in a tiny section costs no
      // memory.
      if (OrigSize > DecodeBudget()) {
        throw Refusal(Where + ": Tiano OrigSize " + Hex(OrigSize) + " is more than the decode limit allows");
      }
      auto Out = std::make_shared<Bytes>(OrigSize);
      Bytes Scratch(TianoScratchSize);
      if (DecompressTianoStream(B.data() + Data, Out->data(), Scratch.data()) != EFI_SUCCESS) {
        throw Refusal(Where + ": the Tiano stream does not decode");
      }
      Spend(Out->size());
      Inner(S, Out, 0, Out->size(), Depth);
    } else if (!(S.GuidedAttributes & section::GuidedProcessingRequired)) {
      // The payload needs no decoding when the attribute is clear, so its sections are read in
      // place even though the GUID is unknown. Such data does not count against the decode budget.
      Inner(S, S.In, Data, DataSize, Depth);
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
      // Stored data has the same length before and after, so a difference means that the header is
      // wrong.
      if (Uncompressed != DataSize) {
        throw Refusal(Where + ": UncompressedLength " + Hex(Uncompressed) + " differs from the " +
                      std::to_string(DataSize) + " bytes it holds");
      }
      Inner(S, S.In, Data, DataSize, Depth);
    } else {
      S.Note = "not decoded: compression type " + std::to_string(S.CompressionType);
    }
  }
};

}  // namespace

// Only the signature at offset 40 decides, not the checksum, so an image with a damaged header is
// still reported as an image and not misread as a list of files.
ImageTree ParseInput(Buffer Data, const ParseLimits &Limits) {
  ImageTree T;
  Parser P(Limits);
  if (Data->size() >= volume::MinimumHeader &&
      Read32(*Data, volume::Signature, "signature") == volume::SignatureValue) {
    T.Volumes = P.Image(Data);
  } else {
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

}  // namespace fwpack

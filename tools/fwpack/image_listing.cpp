#include "tools/fwpack/image_listing.h"

#include "tools/fwpack/depex.h"
#include "tools/fwpack/fv_format.h"

namespace fwpack {

namespace {

const char *Validity(bool Valid) { return Valid ? "valid" : "INVALID"; }

class Lister {
 public:
  explicit Lister(const ListingOptions &O) : Options(O) {}

  std::string Out;

  void Volume(const VolumeNode &V, unsigned Depth) {
    std::string T = "volume at " + ShortPosition(V.Of, V.Offset) + ", " + std::to_string(V.Length) + " bytes, ";
    T += V.FileSystem == FileSystem2Guid()   ? "FFS2"
         : V.FileSystem == FileSystem3Guid() ? "FFS3"
                                             : "file system {" + FormatGuid(V.FileSystem) + "}";
    if (V.Name) {
      T += ", name {" + FormatGuid(*V.Name) + "}";
    }
    T += ", erases to " + Hex(V.EraseByte()) + ", header checksum " + Validity(V.HeaderChecksumValid);
    if (V.KnownFileSystem && V.Damage.empty()) {
      T += ", " + std::to_string(V.Files.size()) + " files, " + std::to_string(V.Length - V.FreeOffset) +
           " bytes free" + (V.FreeSpaceErased ? "" : " (NOT ERASED)");
    }
    if (!V.Note.empty()) {
      T += " (" + V.Note + ")";
    }
    if (!V.HeaderChecksumValid || !V.Damage.empty()) {
      T += ": DAMAGED";
      if (!V.Damage.empty()) {
        T += ", read no further than " + std::to_string(V.Files.size()) + " files: " + V.Damage;
      }
    }
    Line(Depth, T);
    for (const FileNode &F : V.Files) {
      File(F, Depth + 1);
    }
  }

  void File(const FileNode &F, unsigned Depth) {
    std::string T = "file {" + FormatGuid(F.Name) + "} " + FileTypeName(F.Type) + " (" + Hex(F.Type) + ") at " +
                    ShortPosition(F.Of, F.Offset) + ", " + std::to_string(F.Size) + " bytes";
    std::string Name = F.UserInterfaceName();
    if (!Name.empty()) {
      T += ", \"" + Name + "\"";
    }
    T += ", header checksum " + std::string(Validity(F.HeaderChecksumValid)) + ", data checksum " +
         Validity(F.DataChecksumValid) + (F.Attributes & file::AttribChecksum ? "" : " (fixed 0xAA)") + ", state " +
         F.StateName();
    if (FileDataAlignment(F.Attributes) > 8) {
      T += ", data aligned to " + std::to_string(FileDataAlignment(F.Attributes));
    }
    if (!Options.Sections) {
      std::string Decoded = DecodedOnTheWay(F.Sections);
      if (!Decoded.empty()) {
        T += "; " + Decoded;
      }
    }
    Line(Depth, T);
    Sections(F.Sections, Depth + 1);
  }

 private:
  const ListingOptions &Options;

  void Line(unsigned Depth, const std::string &Text) { Out += std::string(2 * Depth, ' ') + Text + "\n"; }

  // Without section lines, the decoded sections that lead to the volumes listed under a file, so
  // that their payload offsets are explained: "in the LZMA section at 0x90, 1511391 bytes decoded
  // to 13500560 (payload offsets)".
  static std::string DecodedOnTheWay(const std::vector<SectionNode> &Sections) {
    std::string Text;
    for (const SectionNode &S : Sections) {
      if (S.Content && S.Content != S.In && HoldsVolume(S.Children)) {
        Text += std::string(Text.empty() ? "" : "; ") + "volumes in the " + EncodingName(S) + " section at " +
                ShortPosition(S.Of, S.Offset) + ", " + std::to_string(S.Size - S.DataOffset) + " bytes decoded to " +
                std::to_string(S.ContentSize) + " (payload offsets)";
      }
      std::string Inner = DecodedOnTheWay(S.Children);
      if (!Inner.empty()) {
        Text += std::string(Text.empty() ? "" : "; ") + Inner;
      }
    }
    return Text;
  }

  static bool HoldsVolume(const std::vector<SectionNode> &Sections) {
    for (const SectionNode &S : Sections) {
      if (!S.Volumes.empty() || HoldsVolume(S.Children)) {
        return true;
      }
    }
    return false;
  }

  static std::string EncodingName(const SectionNode &S) {
    return S.Definition == LzmaSectionGuid()    ? "LZMA"
           : S.Definition == TianoSectionGuid() ? "Tiano"
                                                : "{" + FormatGuid(S.Definition) + "}";
  }

  void Sections(const std::vector<SectionNode> &List, unsigned Depth) {
    for (const SectionNode &S : List) {
      unsigned Inner = Depth;
      if (Options.Sections) {
        std::string T = "section " + std::string(SectionTypeName(S.Type)) + " (" + Hex(S.Type) + ") at " +
                        ShortPosition(S.Of, S.Offset) + ", " + std::to_string(S.Size) + " bytes";
        if (S.Type == section::TypeGuidDefined) {
          T += ", {" + FormatGuid(S.Definition) + "}";
          T += S.Definition == LzmaSectionGuid()    ? " LZMA"
               : S.Definition == TianoSectionGuid() ? " Tiano"
                                                    : "";
          T += ", attributes " + Hex(S.GuidedAttributes);
          if (S.Content && S.Content != S.In) {
            T += ", decoded to " + std::to_string(S.ContentSize) + " bytes (payload offsets below)";
          }
        }
        if (!S.Text.empty()) {
          T += S.Type == section::TypeUserInterface ? ": \"" + S.Text + "\"" : ": " + S.Text;
        }
        if (!S.Note.empty()) {
          T += " (" + S.Note + ")";
        }
        Line(Depth, T);
        Inner = Depth + 1;
      }
      Sections(S.Children, Inner);
      for (const VolumeNode &V : S.Volumes) {
        Volume(V, Inner);
      }
    }
  }
};

}  // namespace

std::string ListImage(const ImageTree &Tree, const ListingOptions &Options) {
  Lister L(Options);
  size_t End = 0;
  auto Gap = [&](size_t Until) {
    if (Until > End) {
      L.Out += "bytes " + Hex(End) + " to " + Hex(Until - 1) + ": " + std::to_string(Until - End) +
               " bytes outside any volume\n";
    }
  };
  for (const VolumeNode &V : Tree.Volumes) {
    Gap(V.Offset);
    L.Volume(V, 0);
    End = V.Offset + V.Length;
  }
  if (!Tree.Volumes.empty()) {
    Gap(Tree.InputSize);
  }
  for (const FileNode &F : Tree.Files) {
    L.File(F, 0);
  }
  return L.Out;
}

}  // namespace fwpack

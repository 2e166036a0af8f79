/*
 * Renders a parsed tree as indented text by appending to one string. ListVolume, ListFile and
 * ListSections call each other in the same way as the nodes nest: volumes hold files, files hold
 * sections, and sections hold child sections or further volumes. Each node writes its own line
 * before going down, with Depth one higher, so parents come before their contents. Nothing is
 * checked again here; the validity flags and notes come from the parser.
 */
#include "tools/fwpack/image_listing.h"

#include "tools/fwpack/depex.h"
#include "tools/fwpack/fv_format.h"

namespace fwpack {

namespace {

const char *Validity(bool Valid) { return Valid ? "valid" : "INVALID"; }

void Line(std::string &Out, unsigned Depth, const std::string &Text) {
  Out += std::string(2 * Depth, ' ') + Text + "\n";
}

// Declared ahead because ListSections needs it for volumes held inside sections.
void ListVolume(std::string &Out, const VolumeNode &V, unsigned Depth);

void ListSections(std::string &Out, const std::vector<SectionNode> &Sections, unsigned Depth) {
  for (const SectionNode &S : Sections) {
    std::string T = "section " + std::string(SectionTypeName(S.Type)) + " (" + Hex(S.Type) + ") at " +
                    Hex(S.Offset) + ", " + std::to_string(S.Size) + " bytes";
    if (S.Type == section::TypeGuidDefined) {
      T += ", {" + FormatGuid(S.Definition) + "}";
      // Only the two encodings the parser decodes get a label; for others the GUID stands alone.
      T += S.Definition == LzmaSectionGuid()    ? " LZMA"
           : S.Definition == TianoSectionGuid() ? " Tiano"
                                                : "";
      T += ", attributes " + Hex(S.GuidedAttributes);
      // This compares buffers, not bytes: a payload read in place shares the section's own buffer,
      // while a decoded one has a new buffer. Offsets of the children below then count from the
      // start of that new buffer.
      if (S.Content && S.Content != S.In) {
        T += ", decoded to " + std::to_string(S.ContentSize) + " bytes";
      }
    }
    if (!S.Text.empty()) {
      // Only the interface name gets quotes here, because the parser has already put them around
      // the version text and a dependency expression needs none.
      T += S.Type == section::TypeUserInterface ? ": \"" + S.Text + "\"" : ": " + S.Text;
    }
    if (!S.Note.empty()) {
      T += " (" + S.Note + ")";
    }
    Line(Out, Depth, T);
    ListSections(Out, S.Children, Depth + 1);
    for (const VolumeNode &V : S.Volumes) {
      ListVolume(Out, V, Depth + 1);
    }
  }
}

void ListFile(std::string &Out, const FileNode &F, unsigned Depth) {
  std::string T = "file {" + FormatGuid(F.Name) + "} " + FileTypeName(F.Type) + " (" + Hex(F.Type) + ") at " +
                  Hex(F.Offset) + ", " + std::to_string(F.Size) + " bytes";
  std::string Name = F.UserInterfaceName();
  if (!Name.empty()) {
    T += ", \"" + Name + "\"";
  }
  // Without AttribChecksum the data checksum is a fixed marker, so valid then says nothing about
  // the data itself; the suffix makes that visible.
  T += ", header checksum " + std::string(Validity(F.HeaderChecksumValid)) + ", data checksum " +
       Validity(F.DataChecksumValid) + (F.Attributes & file::AttribChecksum ? "" : " (fixed 0xAA)") + ", state " +
       F.StateName();
  // Files start 8-byte aligned anyway, so only a stronger demand is worth printing.
  if (FileDataAlignment(F.Attributes) > 8) {
    T += ", data aligned to " + std::to_string(FileDataAlignment(F.Attributes));
  }
  Line(Out, Depth, T);
  ListSections(Out, F.Sections, Depth + 1);
}

void ListVolume(std::string &Out, const VolumeNode &V, unsigned Depth) {
  std::string T = "volume at " + Hex(V.Offset) + ", " + std::to_string(V.Length) + " bytes, ";
  T += V.FileSystem == FileSystem2Guid()   ? "FFS2"
       : V.FileSystem == FileSystem3Guid() ? "FFS3"
                                           : "file system {" + FormatGuid(V.FileSystem) + "}";
  if (V.Name) {
    T += ", name {" + FormatGuid(*V.Name) + "}";
  }
  T += ", erases to " + Hex(V.EraseByte()) + ", header checksum " + Validity(V.HeaderChecksumValid);
  // File count and free space mean something only where the parser walked the files. With a Length
  // of 0x10000 and a FreeOffset of 0xF000, 4096 bytes are free.
  if (V.KnownFileSystem) {
    T += ", " + std::to_string(V.Files.size()) + " files, " + std::to_string(V.Length - V.FreeOffset) +
         " bytes free" + (V.FreeSpaceErased ? "" : " (NOT ERASED)");
  }
  Line(Out, Depth, T);
  for (const FileNode &F : V.Files) {
    ListFile(Out, F, Depth + 1);
  }
}

}  // namespace

// ParseInput fills either Volumes or Files, so one of the two loops normally has nothing to do.
std::string ListImage(const ImageTree &Tree) {
  std::string Out;
  for (const VolumeNode &V : Tree.Volumes) {
    ListVolume(Out, V, 0);
  }
  for (const FileNode &F : Tree.Files) {
    ListFile(Out, F, 0);
  }
  return Out;
}

}  // namespace fwpack

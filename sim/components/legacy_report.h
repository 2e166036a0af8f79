// The legacy side of the boot report: the F segment's changes as runs of bytes by physical address,
// the identity places and the optical drive descriptor decoded, and their text form.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <ostream>

namespace sim {

// Runs of changed bytes: {"address", "before", "after"}, addresses physical.
nlohmann::json FSegmentChanges(const uint8_t *Before, const uint8_t *After);
nlohmann::json DecodeLegacyIdentity(const uint8_t *FSegment);
// The first 16-byte aligned "ODD$" record, its fields decoded and which of them changed.
nlohmann::json DecodeOpticalDriveDescriptor(const uint8_t *Before, const uint8_t *After);
void RenderLegacyText(const nlohmann::json &Report, std::ostream &Out);

}  // namespace sim

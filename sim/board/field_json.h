// Board-file JSON read into plan records, written back and described as JSON Schema, all by
// walking the records' field tables (models/field_table.h): a field added to a table is read,
// written into the `boardsim board` template and named in the schema with no more code.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "models/board_env.h"
#include "models/field_table.h"
#include "sim/machine/pci_bus.h"

namespace sim::board_json {

// What a table's reader asks of the board: a location marked FieldOfBoard must name one of its
// PCI functions (the callback refuses it with Path otherwise).
struct FieldChecks {
  std::function<void(PciLocation Location, const std::string &Path)> RequireFunction;
};

// Reads the object Value at Path into Record, field by field; a field the object leaves out keeps
// what Record holds. Refuses (BoardFileError) a field the table does not name, a missing required
// one, and any value its field cannot take, naming it by its path.
void ReadRecord(const models::FieldTable &Table, const nlohmann::json &Value, const std::string &Path, void *Record,
                const FieldChecks &Checks);
// Reads one field's value, as ReadRecord does for each.
void ReadField(const models::Field &Field, const nlohmann::json &Value, const std::string &Path, void *Record,
               const FieldChecks &Checks);

// The record, or one field of it, as the board file writes it: every field of the table, in its order.
nlohmann::ordered_json WriteRecord(const models::FieldTable &Table, const void *Record);
nlohmann::ordered_json WriteField(const models::Field &Field, const void *Record);

// The JSON Schema of the record's object, or of one field's value.
nlohmann::json RecordSchema(const models::FieldTable &Table, const std::string &Description);
nlohmann::json FieldSchema(const models::Field &Field);

models::PciAddress AddressOf(const PciLocation &L);
PciLocation LocationOf(const models::PciAddress &A);

}  // namespace sim::board_json

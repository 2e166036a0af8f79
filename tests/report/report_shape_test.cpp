// The report's description as the writer meets it: the paths the writer composes for nested
// objects and arrays, and the check that refuses a value the description does not allow.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "report/json_writer.h"
#include "sim/report.h"

namespace report {
namespace {

using Written = std::vector<std::pair<std::string, Notation>>;

TEST(ReportShape, TheWriterNamesEachValueByItsPathFromTheDocument) {
  std::string Text;
  Written Seen;
  WriteWatch Watch = {[](VOID *C, const char *Path, Notation Kind) { static_cast<Written *>(C)->push_back({Path, Kind}); },
                      &Seen};
  JsonWriter J({[](VOID *C, const char *B, UINTN L) { static_cast<std::string *>(C)->append(B, L); }, &Text}, &Watch);
  J.BeginObject();
  J.BeginObject("areas");
  J.BeginObject("legacy");
  J.BeginArray("bbs_table");
  J.BeginObject();
  J.Null("handle");
  J.BeginString("location", Notation::Location);
  J.Append("00:1F.2");
  J.EndString();
  J.EndObject();
  J.EndArray();
  J.EndObject();
  J.EndObject();
  J.BeginArray("script");
  J.String(nullptr, "entry");
  J.EndArray();
  J.ClassCode("class", 0x20000);
  J.EndObject();
  EXPECT_EQ(Seen, (Written{{"areas", Notation::Object},
                           {"areas.legacy", Notation::Object},
                           {"areas.legacy.bbs_table", Notation::Array},
                           {"areas.legacy.bbs_table[]", Notation::Object},
                           {"areas.legacy.bbs_table[].handle", Notation::Null},
                           {"areas.legacy.bbs_table[].location", Notation::Location},
                           {"script", Notation::Array},
                           {"script[]", Notation::Text},
                           {"class", Notation::ClassCode}}));
  // The watch changes nothing of the text.
  EXPECT_NE(Text.find("\"class\":\"0x020000\""), std::string::npos) << Text;
}

TEST(ReportShape, TheCheckRefusesWhatTheDescriptionDoesNotAllow) {
  struct Case {
    const char *Path;
    Notation Kind;
    bool Allowed;
  } Cases[] = {
      {"verdict.entry", Notation::Text, true},
      {"areas.legacy.bbs_table[].handle", Notation::Null, true},        // null where absent
      {"areas.legacy.bbs_table[].handle", Notation::Text, true},
      {"verdict.entry", Notation::Null, false},                         // never null
      {"areas.onboard_lan.class_code", Notation::Hex, false},           // a class code has its own notation
      {"areas.devices.device_records[].flag_after", Notation::Number, false},
      {"slot_table.record_count", Notation::Number, false},             // no component keys beside areas
      {"areas.legacy.bbs_table.handle", Notation::Text, false},         // an array's items are "[]"
  };
  for (const Case &C : Cases) {
    if (C.Allowed) {
      EXPECT_NO_THROW(sim::CheckReportValue(C.Path, C.Kind)) << C.Path;
    } else {
      EXPECT_THROW(sim::CheckReportValue(C.Path, C.Kind), std::logic_error) << C.Path;
    }
  }
}

}  // namespace
}  // namespace report

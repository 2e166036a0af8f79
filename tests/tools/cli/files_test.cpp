// Inputs and outputs as the tools handle them: what each kind of path gets, and that a refused or
// failed write leaves everything as it was.
#include "tools/cli/files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tools/cli/failure.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

const std::vector<uint8_t> NewData = {'n', 'e', 'w'};

class ToolFiles : public testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("tool_files_" + std::to_string(getpid()));
    fs::create_directories(Dir);
    Put("in", "input");
    Put("old", "old contents");
  }
  void TearDown() override { fs::remove_all(Dir); }

  std::string Path(const std::string &Name) const { return (Dir / Name).string(); }
  void Put(const std::string &Name, const std::string &Text) const { std::ofstream(Path(Name)) << Text; }
  std::string Get(const std::string &Name) const {
    std::ifstream In(Path(Name));
    return std::string(std::istreambuf_iterator<char>(In), {});
  }
  // The names in the folder, so that a temporary file left behind shows.
  std::vector<std::string> Names() const {
    std::vector<std::string> N;
    for (const auto &E : fs::directory_iterator(Dir)) {
      N.push_back(E.path().filename().string());
    }
    std::sort(N.begin(), N.end());
    return N;
  }

  fs::path Dir;
};

// The status and reason a call gave up with; {ExitOk, ""} when it did not.
template <typename Call>
std::pair<int, std::string> Outcome(Call &&C) {
  try {
    C();
  } catch (const cli::Failure &F) {
    return {F.Code, F.what()};
  }
  return {cli::ExitOk, ""};
}

TEST_F(ToolFiles, ReadsWholeFilesAndRefusesWhatIsNotOne) {
  EXPECT_EQ(cli::ReadTextInput(Path("in"), 5), "input");
  struct Case {
    std::string Path;
    uint64_t Limit;
    int Status;
    const char *Reason;
  } Cases[] = {
      {Path("missing"), 100, cli::ExitIoError, "cannot be opened: No such file or directory"},
      {Dir.string(), 100, cli::ExitIoError, "cannot be read: Is a directory"},
      {Path("in"), 4, cli::ExitRefused, "5 bytes, more than the 4"},
  };
  for (const Case &C : Cases) {
    auto [Status, Reason] = Outcome([&] { cli::ReadInput(C.Path, C.Limit); });
    EXPECT_EQ(Status, C.Status) << C.Path;
    EXPECT_THAT(Reason, HasSubstr(C.Reason)) << C.Path;
  }
}

TEST_F(ToolFiles, RefusesOutputsThatWouldLoseData) {
  ASSERT_EQ(link(Path("in").c_str(), Path("in-hardlink").c_str()), 0);
  ASSERT_EQ(symlink(Path("in").c_str(), Path("in-symlink").c_str()), 0);
  struct Case {
    std::string Out;
    bool Force;
    int Status;
    const char *Reason;
  } Cases[] = {
      {Path("old"), false, cli::ExitRefused, "already exists; -f replaces it"},
      {Path("in"), true, cli::ExitRefused, "is the input"},
      {Path("in-hardlink"), true, cli::ExitRefused, "is the input"},
      {Path("in-symlink"), true, cli::ExitRefused, "is the input"},
      {Dir.string(), true, cli::ExitIoError, "Is a directory"},
      {Path("no-such-folder/out"), true, cli::ExitIoError, "cannot create a file beside it"},
      {"/dev/full", false, cli::ExitIoError, "No space left on device"},
  };
  std::vector<std::string> Before = Names();
  for (const Case &C : Cases) {
    cli::OutputRules Rules{.Force = C.Force, .BinaryData = true, .Inputs = {Path("in")}};
    auto [Status, Reason] = Outcome([&] { cli::WriteOutput(C.Out, NewData, Rules); });
    EXPECT_EQ(Status, C.Status) << C.Out;
    EXPECT_THAT(Reason, HasSubstr(C.Reason)) << C.Out;
  }
  EXPECT_EQ(Names(), Before);
  EXPECT_EQ(Get("in"), "input");
  EXPECT_EQ(Get("old"), "old contents");
}

TEST_F(ToolFiles, ReplacesRegularFilesAndWritesThroughEverythingElse) {
  cli::WriteOutput(Path("new"), NewData, cli::OutputRules{});
  EXPECT_EQ(Get("new"), "new");
  cli::WriteOutput(Path("old"), NewData, cli::OutputRules{.Force = true, .Inputs = {}});
  EXPECT_EQ(Get("old"), "new");

  // A link stays a link and its target gets the data; a device stays a device.
  Put("target", "target contents");
  ASSERT_EQ(symlink(Path("target").c_str(), Path("link").c_str()), 0);
  cli::WriteOutput(Path("link"), NewData, cli::OutputRules{.Force = true, .Inputs = {}});
  EXPECT_TRUE(fs::is_symlink(Path("link")));
  EXPECT_EQ(Get("target"), "new");
  cli::WriteOutput("/dev/null", NewData, cli::OutputRules{});
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  EXPECT_EQ(Names(), (std::vector<std::string>{"in", "link", "new", "old", "target"}));
}

}  // namespace

// Two names for one file or folder, as the hosted programs' outputs and inputs are told apart
// before anything is written: by what they lead to, not by how they are spelled.
#include "hosted/file_io.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

class SameFileNamedTwice : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/veldranox-same-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    root = folder;
    ASSERT_EQ(::mkdir((root + "/dir").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((root + "/other").c_str(), 0755), 0);
    std::ofstream(root + "/file") << "census";
    ASSERT_EQ(::symlink("file", (root + "/file-link").c_str()), 0);
    ASSERT_EQ(::symlink("dir", (root + "/dir-link").c_str()), 0);
    ASSERT_EQ(::symlink("dir/new", (root + "/dangling").c_str()), 0);
    ASSERT_EQ(::link((root + "/file").c_str(), (root + "/hard").c_str()), 0);
  }
  void TearDown() override { std::system(("rm -rf " + root).c_str()); }

  // Whether the two outputs a and b are refused; the message then names both.
  bool refused(const std::string& a, const std::string& b) {
    std::string error;
    const bool same = hosted::same_file_named_twice({{"--one", a}, {"--two", b}}, {}, error);
    if (same) {
      EXPECT_NE(error.find("--one " + a), std::string::npos) << error;
      EXPECT_NE(error.find("--two " + b), std::string::npos) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    } else {
      EXPECT_EQ(error, "");
    }
    return same;
  }

  std::string root;
};

TEST_F(SameFileNamedTwice, OneFileOrFolderHoweverSpelled) {
  struct Case {
    std::string a, b;
  };
  const std::vector<Case> cases = {
      {root + "/file", root + "/file"},
      {root + "/file", root + "/./file"},
      {root + "/file", root + "/dir/../file"},
      {root + "/file", root + "//file"},
      {root + "/file", root + "/file-link"},  // through a link
      {root + "/file", root + "/hard"},       // a second name of one inode
      {root + "/dir", root + "/dir/"},        // a folder
      {root + "/dir", root + "/dir-link"},    // through a link to it
      {root + "/dir/", root + "/other/../dir"},
      {root + "/new", root + "/./new"},  // not there yet: its folder and name
      {root + "/new", root + "/dir/../new"},
      {root + "/dir/new", root + "/dir-link/new"},
      {root + "/dir/new", root + "/dangling"},  // where a dangling link points
      {root + "/dir/sub/", root + "/dir-link/sub"},
  };
  for (const Case& c : cases) EXPECT_TRUE(refused(c.a, c.b)) << c.a << " and " << c.b;
}

TEST_F(SameFileNamedTwice, DifferentPlacesDevicesAndNothingPass) {
  struct Case {
    std::string a, b;
  };
  const std::vector<Case> cases = {
      {root + "/file", root + "/new"},
      {root + "/dir/new", root + "/other/new"},  // one name in two folders
      {root + "/new", root + "/New"},
      {root + "/dir", root + "/other"},
      {"/dev/null", "/dev/null"},  // a device loses nothing
      {"", ""},                    // no output given
      {root + "/file", ""},
      {root + "/missing/new", root + "/missing/new"},  // no such folder: its write will say so
  };
  for (const Case& c : cases) EXPECT_FALSE(refused(c.a, c.b)) << c.a << " and " << c.b;
}

TEST_F(SameFileNamedTwice, AnOutputOnAnInputIsRefusedTwoInputsAreNot) {
  std::string error;
  EXPECT_TRUE(hosted::same_file_named_twice({{"--stdout", root + "/file-link"}},
                                              {{"--stdin", root + "/file"}}, error));
  EXPECT_EQ(error, "--stdout " + root + "/file-link and --stdin " + root +
                       "/file are one file: give each its own");
  error.clear();
  EXPECT_FALSE(hosted::same_file_named_twice(
      {{"--stdout", root + "/new"}}, {{"--stdin", root + "/file"}, {"--keys", root + "/hard"}},
      error));
  EXPECT_EQ(error, "");
  // Relative names are taken from the working folder.
  char kept[4096];
  ASSERT_NE(::getcwd(kept, sizeof kept), nullptr);
  ASSERT_EQ(::chdir((root + "/dir").c_str()), 0);
  const bool up = hosted::same_file_named_twice({{"--plot", "../file"}},
                                                  {{"--stdin", root + "/hard"}}, error);
  const bool here = hosted::same_file_named_twice(
      {{"--plot", "new"}, {"--list", root + "/dir-link/new"}}, {}, error);
  const bool elsewhere = hosted::same_file_named_twice(
      {{"--plot", "new"}, {"--list", root + "/other/new"}}, {}, error);
  ASSERT_EQ(::chdir(kept), 0);
  EXPECT_TRUE(up);
  EXPECT_TRUE(here);
  EXPECT_FALSE(elsewhere);
}

}  // namespace

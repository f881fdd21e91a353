// The words of the notes that no run of the real binary shows on its own:
// a folder's name as a note may show it, and the folder of a full name on
// each system's form of names.
#include "runtime/notes.h"

#include <gtest/gtest.h>

#include <string>

namespace musters {
namespace {

// A folder's name comes from outside: on a terminal no byte of it may act
// as a control, so those bytes show as '?', as ls shows them.
TEST(ShownName, ControlBytesAndNonUtf8BecomeQuestionMarks) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {"/home/ada/Rosters", "/home/ada/Rosters"},
      {"C:\\Users\\Zo\u00EB\\\u6551\u63F4\u968A", "C:\\Users\\Zo\u00EB\\\u6551\u63F4\u968A"},
      {"/tmp/\x1b]2;owned\x07x", "/tmp/?]2;owned?x"},
      {"/tmp/a\x1b[2Jb\x7f", "/tmp/a?[2Jb?"},
      {"/tmp/tab\there\nline", "/tmp/tab?here?line"},
      // The C1 controls in UTF-8 (U+009B is a CSI to some terminals), and
      // bytes that are no UTF-8 at all.
      {"/tmp/\xc2\x9b"
       "2J",
       "/tmp/??2J"},
      {"/tmp/\xc2\xa0ok", "/tmp/\xc2\xa0ok"},
      {"/tmp/\xff\xfe", "/tmp/??"},
      {"/tmp/\xe2\x82", "/tmp/??"},
      {"/tmp/\xc0\xaf", "/tmp/??"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown_name(c.name), c.shown) << c.name;
}

TEST(FolderOf, DropsTheFileAndTheSeparatorBeforeIt) {
  struct Case {
    const char* full;
    const char* folder;
  };
  const Case cases[] = {
      {"/home/ada/Rosters/soldier.dat", "/home/ada/Rosters"},
      {"/soldier.dat", "/"},
      {"C:\\Rosters\\soldier.dat", "C:\\Rosters"},
      {"C:\\soldier.dat", "C:\\"},
      {"\\\\server\\share\\soldier.dat", "\\\\server\\share"},
      // A directory without a name: the file's name alone, no folder.
      {"soldier.dat", ""},
      {"/tmp/other.dat", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(folder_of(c.full, "soldier.dat"), c.folder) << c.full;
}

}  // namespace
}  // namespace musters

// Names as the Windows layer hands them to the system, on any system: UTF-8
// to UTF-16 and back, and the form that lets a long name through.
#include "platform/win32_names.h"

#include <gtest/gtest.h>

#include <string>

namespace musters::platform {
namespace {

TEST(Win32Names, Utf8AndUtf16BothWays) {
  struct Case {
    const char* what;
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"nothing", "", u""},
      {"ASCII", "soldier.dat", u"soldier.dat"},
      {"two bytes", "\xC3\xA9l\xC3\xA8ve", u"\u00E9l\u00E8ve"},
      {"three bytes", "\xE2\x82\xAC \xE6\x97\xA5\xE6\x9C\xAC", u"\u20AC \u65E5\u672C"},
      {"four bytes: a surrogate pair", "\xF0\x9D\x84\x9E", u"\U0001D11E"},
      {"the last code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      // A name the system gave us with a lone surrogate comes back to it.
      {"a lone high surrogate", "a\xED\xA0\x80z", std::u16string{u'a', 0xD800, u'z'}},
      {"a lone low surrogate at the end", "a\xED\xB0\x80", std::u16string{u'a', 0xDC00}},
  };
  for (const Case& c : cases) {
    std::u16string wide = u"left over";
    EXPECT_TRUE(to_utf16(c.utf8, wide)) << c.what;
    EXPECT_EQ(wide, c.utf16) << c.what;
    EXPECT_EQ(from_utf16(c.utf16), c.utf8) << c.what;
  }
}

TEST(Win32Names, BytesThatAreNotUtf8AreRefused) {
  const char* const cases[] = {
      "\x80",              // a continuation byte first
      "ab\xC3",            // cut short at the end
      "\xE2\x28\xA1",      // a continuation that is not one
      "\xC0\x80",          // the long form of 0
      "\xE0\x80\xAF",      // the long form of '/'
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
      "\xF5\x80\x80\x80",  // a lead byte no code point has
      "\xFF",
  };
  for (const char* bytes : cases) {
    std::u16string wide;
    EXPECT_FALSE(to_utf16(bytes, wide)) << "bytes " << ::testing::PrintToString(std::string(bytes));
  }
}

TEST(Win32Names, SurrogatesThatMakeNoPairStayAlone) {
  // A high surrogate before anything but a low one, and a low one first.
  EXPECT_EQ(from_utf16(std::u16string{0xD83D, u'x'}), "\xED\xA0\xBDx");
  EXPECT_EQ(from_utf16(std::u16string{0xDE00, 0xD83D}), "\xED\xB8\x80\xED\xA0\xBD");
  EXPECT_EQ(from_utf16(std::u16string{0xD83D, 0xDE00}), "\xF0\x9F\x98\x80");
}

TEST(Win32Names, ALongNameReachesTheFileCallsInTheVerbatimForm) {
  const std::u16string folder = u"C:\\" + std::u16string(WIN32_MAX_PATH, u'x');
  struct Case {
    const char* what;
    std::u16string name;
    std::u16string full;
    std::u16string given;
  };
  const std::u16string just_short = u"C:\\" + std::u16string(WIN32_MAX_PATH - 4, u'y');
  const std::u16string just_long = just_short + u"y";
  const Case cases[] = {
      {"a short name, as it is", u"soldier.dat", u"C:\\roster\\soldier.dat", u"soldier.dat"},
      {"a full name one short of MAX_PATH", u"..\\y", just_short, u"..\\y"},
      {"a full name of MAX_PATH characters", u"..\\y", just_long, u"\\\\?\\" + just_long},
      {"a long relative name, made full", u"soldier.dat", folder + u"\\soldier.dat",
       u"\\\\?\\" + folder + u"\\soldier.dat"},
      {"a long name on a share", u"soldier.dat", u"\\\\server\\share" + folder.substr(2),
       u"\\\\?\\UNC\\server\\share" + folder.substr(2)},
      {"a long name already verbatim", u"\\\\?\\" + folder, u"\\\\?\\" + folder, u"\\\\?\\" + folder},
      {"a long device name", u"\\\\.\\" + folder, u"\\\\.\\" + folder, u"\\\\.\\" + folder},
      {"a name the system could not make full", u"bad", u"", u"bad"},
  };
  for (const Case& c : cases) EXPECT_EQ(file_call_name(c.name, c.full), c.given) << c.what;
}

}  // namespace
}  // namespace musters::platform

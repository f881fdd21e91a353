// The Windows file services on real files: what each refusal is sorted as,
// positioned reads, emptying, names in any language and compared without
// regard to letter case.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "roster/roster_converter.h"
#include "support/fake_env.h"
#include "support/soldier_model.h"

namespace musters {
namespace platform {
// platform_win32.cc's console handler, which the system calls on a break.
BOOL WINAPI on_console_event(DWORD event);
}  // namespace platform

namespace {

using platform::Access;
using platform::Env;
using platform::FileHandle;
using platform::Refusal;
using testing::refusal_name;

// The first call, given no buffer, only reports how many bytes are needed; the second fills a
// string of that size. The length is passed instead of relying on a terminator, so no null byte is
// counted in.
std::string utf8(const std::wstring& wide) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(), size,
                        nullptr, nullptr);
  return bytes;
}

// A fresh folder, whose name holds letters beyond ASCII, made the current
// directory for the test.
class Win32Files : public ::testing::Test {
 protected:
  // Two folders are made, one in the other: an outer one that makes the path unique, and inner_,
  // where the tests keep their files. A failed ASSERT returns from here; GoogleTest then leaves
  // out the test body but still calls TearDown.
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ASSERT_NE(::GetTempPathW(MAX_PATH, temp), 0u);
    // Test programs run side by side: each takes the first free name.
    for (unsigned n = 0;; ++n) {
      // GetTempPathW ends its answer with a backslash, so the name is appended directly. The
      // process id keeps programs running at the same time apart; n steps past a folder that is
      // already there under the same id.
      folder_ = std::wstring(temp) + L"musters-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(n) + L"-Zo\u00EB";
      if (::CreateDirectoryW(folder_.c_str(), nullptr) != 0) break;
      // Only a taken name is worth another try. Another error could come back for every n, so it
      // ends the test here instead of looping for ever.
      ASSERT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    }
    inner_ = folder_ +
             L"\\\u0421\u043F\u0430\u0441\u0430\u0442\u0435\u043B\u044C\u043D\u044B\u0439 "
             L"\u043E\u0442\u0440\u044F\u0434";
    ASSERT_TRUE(::CreateDirectoryW(inner_.c_str(), nullptr)) << ::GetLastError();
    ::GetCurrentDirectoryW(MAX_PATH, previous_);
    // From here on relative names lead into inner_. The old directory is saved before this,
    // because TearDown has to go back to it.
    ASSERT_TRUE(::SetCurrentDirectoryW(inner_.c_str()));
  }

  // The order matters: Windows does not remove a directory that is a process's current one, and
  // RemoveDirectoryW takes only an empty one. So the test leaves inner_ first, then its files go,
  // then the subfolder, inner_ and the outer folder. Results are not checked, since a test makes
  // only some of these.
  void TearDown() override {
    ::SetCurrentDirectoryW(previous_);
    for (const wchar_t* name : {L"soldier.dat", L"soldier.txt", L"soldier.cdf"}) {
      ::DeleteFileW((inner_ + L"\\" + name).c_str());
    }
    ::RemoveDirectoryW((inner_ + L"\\folder").c_str());
    ::RemoveDirectoryW(inner_.c_str());
    ::RemoveDirectoryW(folder_.c_str());
  }

  // Gives the full UTF-8 name of a file, worked out from the current directory, so it depends on
  // SetUp having moved into inner_.
  std::string name(const char* file) { return env_.resolve_name(file); }

  // Goes to Win32 directly and not through env_, so that what a test starts from does not rest on
  // the code it is testing.
  void put(const wchar_t* file, const std::string& bytes) { put_at(inner_ + L"\\" + file, bytes); }

  // CREATE_ALWAYS replaces a file that is already there. An ASSERT that fails here returns from
  // this helper only: the failure is recorded, but the calling test goes on.
  static void put_at(const std::wstring& full, const std::string& bytes) {
    const HANDLE handle = ::CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    ASSERT_TRUE(::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr));
    ::CloseHandle(handle);
  }

  std::string contents(const wchar_t* file) { return contents_of(inner_ + L"\\" + file); }

  static std::string contents_of(const std::wstring& full) {
    // Sharing reads, writes and deletion lets this open succeed while a test still holds the file
    // open for writing through env_, as the emptying test does.
    const HANDLE handle = ::CreateFileW(full.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // An empty file gives "", so a file that cannot be opened needs an answer of its own.
    if (handle == INVALID_HANDLE_VALUE) return "<missing>";
    // One read of at most 4096 bytes, cut to what arrived. Contents longer than that would be
    // compared only by their beginning, so test files have to stay below it.
    std::string bytes(4096, '\0');
    DWORD got = 0;
    ::ReadFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    ::CloseHandle(handle);
    bytes.resize(got);
    return bytes;
  }

  Env& env_ = platform::system_env();
  std::wstring folder_;
  std::wstring inner_;
  // Kept where Win32LongNames can reach it too, as its TearDown must leave the long folder before
  // the base class cleans up.
  wchar_t previous_[MAX_PATH] = {};
};

TEST_F(Win32Files, NamesAreResolvedInAFolderOfAnyLanguage) {
  const std::string full = name("soldier.dat");
  // The expected name is built from the UTF-16 path that made the folder, so letters lost on the
  // way to UTF-8 would show here.
  EXPECT_EQ(full, utf8(inner_ + L"\\soldier.dat"));
  ASSERT_EQ(env_.create_empty(full), Refusal::None);
  EXPECT_EQ(contents(L"soldier.dat"), "");
  const platform::Opened opened = env_.open_existing(full, Access::ReadWrite);
  ASSERT_EQ(opened.refusal, Refusal::None);
  EXPECT_EQ(env_.close(opened.handle), Refusal::None);
}

TEST_F(Win32Files, NamesCompareWithoutLetterCase) {
  struct Case {
    std::string first;
    std::string second;
    bool same;
  };
  // The pairs are compared as names; the test makes none of these files. The second pair differs
  // in the case of a letter beyond ASCII, U+00EB against U+00CB, so folding only A to Z would not
  // pass. In the last pair a trailing space is enough to make two names differ.
  const Case cases[] = {
      {"C:\\Roster\\soldier.txt", "c:\\ROSTER\\Soldier.TXT", true},
      {"C:\\Zo\u00EB\\soldier.txt", "C:\\ZO\u00CB\\soldier.txt", true},
      {"C:\\Roster\\soldier.txt", "C:\\Roster\\soldier.cdf", false},
      {"C:\\Roster\\soldier.txt", "C:\\Roster\\soldier.txt ", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(env_.same_name(c.first, c.second), c.same) << c.first << " / " << c.second;
  }
}

TEST_F(Win32Files, OpenRefusalsAreSorted) {
  ASSERT_TRUE(::CreateDirectoryW((inner_ + L"\\folder").c_str(), nullptr));
  struct Case {
    const char* what;
    std::string name;
    Access access;
    Refusal expected;
    // Rows that name no kind expect Unknown: with nothing found under the name, there is no kind
    // to tell.
    platform::FileKind kind = platform::FileKind::Unknown;
  };
  // The first two rows differ only in what is missing, the file itself or the folder before it,
  // and the two must not be sorted alike.
  const Case cases[] = {
      {"missing file", name("soldier.txt"), Access::WriteOnly, Refusal::FileNotFound},
      {"missing directory part", name("absent\\soldier.txt"), Access::WriteOnly,
       Refusal::PathNotFound},
      // The system says only "access denied"; the name is looked at.
      {"a directory for writing", name("folder"), Access::WriteOnly, Refusal::AccessDenied,
       platform::FileKind::Directory},
  };
  for (const Case& c : cases) {
    const platform::Opened opened = env_.open_existing(c.name, c.access);
    // Comparing the names of the refusals makes a failure print words instead of bare enum values.
    EXPECT_STREQ(refusal_name(opened.refusal), refusal_name(c.expected)) << c.what;
    EXPECT_EQ(opened.kind, c.kind) << c.what;
    // No row expects success, but if an open does succeed its handle is closed, so it does not
    // stay open behind the test.
    if (opened.refusal == Refusal::None) env_.close(opened.handle);
  }
}

// Another program that holds the file and shares nothing.
TEST_F(Win32Files, AFileHeldWithoutSharingIsALockViolation) {
  put(L"soldier.txt", "old");
  // The share mode of 0 is what matters here: until this handle is closed, the system turns away
  // other opens for reading or writing.
  const HANDLE held = ::CreateFileW((inner_ + L"\\soldier.txt").c_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const platform::Opened opened = env_.open_existing(name("soldier.txt"), Access::WriteOnly);
  EXPECT_STREQ(refusal_name(opened.refusal), refusal_name(Refusal::LockViolation));
  ::CloseHandle(held);
}

// A file held through one handle is refused to the hold of any other until
// that handle is closed; the refusal comes with the system's message.
TEST_F(Win32Files, AFileIsHeldForOneHandleUntilItIsClosed) {
  put(L"soldier.txt", "old");
  // Both opens succeed, because opening alone claims nothing. The claim is made by hold_file,
  // which is called separately for each handle.
  const platform::Opened first = env_.open_existing(name("soldier.txt"), Access::WriteOnly);
  const platform::Opened second = env_.open_existing(name("soldier.txt"), Access::WriteOnly);
  ASSERT_EQ(first.refusal, Refusal::None);
  ASSERT_EQ(second.refusal, Refusal::None);
  EXPECT_STREQ(refusal_name(env_.hold_file(first.handle)), refusal_name(Refusal::None));
  EXPECT_STREQ(refusal_name(env_.hold_file(second.handle)), refusal_name(Refusal::LockViolation));
  EXPECT_FALSE(env_.refusal_reason().empty());
  // System message texts usually end in a line break, which has to be gone before the reason can
  // stand within a line.
  EXPECT_EQ(env_.refusal_reason().find('\n'), std::string_view::npos) << env_.refusal_reason();
  // Closing the first handle is all that releases its hold; the second handle, refused a moment
  // ago, then gets the hold without being opened again.
  env_.close(first.handle);
  EXPECT_STREQ(refusal_name(env_.hold_file(second.handle)), refusal_name(Refusal::None));
  env_.close(second.handle);
}

// Our open shares everything: another reader and writer still get in.
TEST_F(Win32Files, OpenFilesAreSharedWithOthers) {
  put(L"soldier.dat", "roster");
  const platform::Opened opened = env_.open_existing(name("soldier.dat"), Access::ReadWrite);
  ASSERT_EQ(opened.refusal, Refusal::None);
  // This open must share reading and writing as well, since the handle from env_ has both kinds of
  // access. With less, it would be refused through its own share mode and prove nothing about
  // ours.
  const HANDLE other = ::CreateFileW((inner_ + L"\\soldier.dat").c_str(),
                                     GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(other, INVALID_HANDLE_VALUE) << ::GetLastError();
  if (other != INVALID_HANDLE_VALUE) ::CloseHandle(other);
  env_.close(opened.handle);
}

// What was opened is told by the handle: a file of its own, the same file
// under a second name, a device.
TEST_F(Win32Files, OpenTellsTheKindAndIdentityOfTheFile) {
  put(L"soldier.dat", "roster");
  put(L"soldier.txt", "report");
  // Gives one file two names, so soldier.cdf and soldier.dat must come back with equal identities.
  ASSERT_TRUE(::CreateHardLinkW((inner_ + L"\\soldier.cdf").c_str(),
                                (inner_ + L"\\soldier.dat").c_str(), nullptr));
  // The handle is closed before the result is returned, so callers may use only the kind and the
  // identity. The check is an EXPECT because an ASSERT cannot be used where a value is returned.
  const auto opened = [&](const std::string& file) {
    const platform::Opened result = env_.open_existing(file, Access::ReadOnly);
    EXPECT_EQ(result.refusal, Refusal::None) << file;
    if (result.refusal == Refusal::None) env_.close(result.handle);
    return result;
  };
  const platform::Opened roster = opened(name("soldier.dat"));
  const platform::Opened report = opened(name("soldier.txt"));
  const platform::Opened linked = opened(name("soldier.cdf"));
  EXPECT_EQ(roster.kind, platform::FileKind::Regular);
  EXPECT_EQ(roster.identity, linked.identity) << "a hard link is the same file";
  EXPECT_FALSE(roster.identity == report.identity);
}

// A device or a pipe is known by its name and never opened: a pipe's only
// instance is still free for its client afterwards.
TEST_F(Win32Files, DevicesAndPipesAreKnownByTheirNamesAndNeverOpened) {
  const std::wstring pipe = L"\\\\.\\pipe\\musters-test-" + std::to_wstring(::GetCurrentProcessId());
  // Only one instance is allowed, so an open by the code under test would use it up and the client
  // below would find none free.
  const HANDLE server =
      ::CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 512, 512, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE) << ::GetLastError();
  // The loop takes a device known by a bare name and a pipe known by its path. Both must be
  // refused as SpecialFile, and identity_of must give no value for either.
  for (const std::string& device : {std::string("NUL"), utf8(pipe)}) {
    const platform::Opened opened = env_.open_existing(device, Access::ReadWrite);
    EXPECT_STREQ(refusal_name(opened.refusal), refusal_name(Refusal::SpecialFile)) << device;
    EXPECT_EQ(opened.kind, platform::FileKind::Special) << device;
    EXPECT_FALSE(env_.identity_of(device).has_value()) << device;
  }
  // The actual proof that nothing opened the pipe: its single instance still accepts a client.
  const HANDLE client = ::CreateFileW(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(client, INVALID_HANDLE_VALUE) << "the pipe's instance was taken: " << ::GetLastError();
  if (client != INVALID_HANDLE_VALUE) ::CloseHandle(client);
  ::CloseHandle(server);
}

// What a name leads to now, without opening it to read or write: a program
// saving the roster may have renamed a new file over it.
TEST_F(Win32Files, TheIdentityOfANameIsWhatItLeadsToNow) {
  put(L"soldier.dat", "old roster");
  const platform::Opened old_roster = env_.open_existing(name("soldier.dat"), Access::ReadOnly);
  ASSERT_EQ(old_roster.refusal, Refusal::None);
  // Asked while the file is still open, the name and the handle must agree on the identity.
  EXPECT_EQ(env_.identity_of(name("soldier.dat")), old_roster.identity);
  env_.close(old_roster.handle);
  // The new file is made while the old one still exists, so the two cannot share an identity. This
  // name needs no place in TearDown's list, because the move below takes it away.
  put(L"soldier.new", "new roster");
  // Without MOVEFILE_REPLACE_EXISTING the move would fail, as soldier.dat is already there.
  ASSERT_TRUE(::MoveFileExW((inner_ + L"\\soldier.new").c_str(), (inner_ + L"\\soldier.dat").c_str(),
                            MOVEFILE_REPLACE_EXISTING))
      << ::GetLastError();
  const platform::Opened new_roster = env_.open_existing(name("soldier.dat"), Access::ReadOnly);
  ASSERT_EQ(new_roster.refusal, Refusal::None);
  EXPECT_EQ(env_.identity_of(name("soldier.dat")), new_roster.identity);
  EXPECT_FALSE(new_roster.identity == old_roster.identity);
  env_.close(new_roster.handle);
  EXPECT_FALSE(env_.identity_of(name("absent.dat")).has_value());
}

TEST_F(Win32Files, ReadsArePositionedAndComeUpShortAtTheEnd) {
  put(L"soldier.dat", "abcdefghij");
  const platform::Opened opened = env_.open_existing(name("soldier.dat"), Access::ReadOnly);
  ASSERT_EQ(opened.refusal, Refusal::None);
  struct Case {
    std::int64_t position;
    std::size_t length;
    std::string expected;
  };
  // The file has 10 bytes. Four bytes asked for at 8 bring only "ij", a count of 2; at 10 and at
  // 4000 the count is 0, and that is no refusal. Going from 6 back to 0 shows that a read does not
  // go on from the one before.
  const Case cases[] = {{6, 3, "ghi"}, {0, 4, "abcd"}, {8, 4, "ij"}, {10, 4, ""}, {4000, 4, ""}};
  for (const Case& c : cases) {
    std::string got(c.length, '\0');
    const platform::Transferred read = env_.read_at(opened.handle, c.position, got.data(), c.length);
    EXPECT_EQ(read.refusal, Refusal::None) << "at " << c.position;
    // Cutting the buffer to the reported count makes the comparison check the count as well as the
    // bytes.
    got.resize(read.count);
    EXPECT_EQ(got, c.expected) << "at " << c.position;
  }
  env_.close(opened.handle);
}

TEST_F(Win32Files, EmptyingThenWritingReplacesTheContents) {
  // Far longer than the 5 bytes written later, so old bytes left behind would show at the end.
  put(L"soldier.txt", std::string(2000, 'x'));
  const platform::Opened opened = env_.open_existing(name("soldier.txt"), Access::WriteOnly);
  ASSERT_EQ(opened.refusal, Refusal::None);
  // Looked at while the handle is still open and before truncate, so shortening can only come from
  // the open itself.
  EXPECT_EQ(contents(L"soldier.txt").size(), 2000u) << "opening must not shorten the file";
  EXPECT_EQ(env_.truncate(opened.handle), Refusal::None);
  const platform::Transferred put = env_.write(opened.handle, "new\r\n", 5);
  EXPECT_EQ(put.count, 5u);
  EXPECT_EQ(env_.close(opened.handle), Refusal::None);
  EXPECT_EQ(contents(L"soldier.txt"), "new\r\n");
}

TEST_F(Win32Files, CreatingAFileThatExistsLeavesItAlone) {
  put(L"soldier.dat", "kept");
  // A file already there counts as success, so a caller cannot tell from None whether the file is
  // new.
  EXPECT_EQ(env_.create_empty(name("soldier.dat")), Refusal::None);
  EXPECT_EQ(contents(L"soldier.dat"), "kept");
  EXPECT_STREQ(refusal_name(env_.create_empty(name("absent\\soldier.dat"))),
               refusal_name(Refusal::PathNotFound));
}

// A folder whose full name is over 300 characters, well past MAX_PATH, made
// through the \\?\ form as Windows needs it.
class Win32LongNames : public Win32Files {
 protected:
  void SetUp() override {
    Win32Files::SetUp();
    long_folder_ = inner_;
    // Each level adds a backslash, 60 letters and the length so far. From 100 characters the path
    // grows to 164, 228, 292 and then 356, where the loop stops. Each single name stays well under
    // the 255 characters a file system commonly allows.
    while (long_folder_.size() < 320) {
      long_folder_ += L"\\" + std::wstring(60, L'x') + std::to_wstring(long_folder_.size());
      ASSERT_TRUE(::CreateDirectoryW(verbatim(long_folder_).c_str(), nullptr)) << ::GetLastError();
      // Recorded only once it exists, so TearDown removes just the levels that were made.
      made_.push_back(long_folder_);
    }
  }

  // The long levels have to go before the base class runs, since inner_ can be removed only when
  // it is empty. Leaving the current directory comes first here too, because a test may have moved
  // into the long folder.
  void TearDown() override {
    ::SetCurrentDirectoryW(previous_);
    for (const wchar_t* file : {L"soldier.dat", L"soldier.txt", L"soldier.cdf"})
      ::DeleteFileW(verbatim(long_folder_ + L"\\" + file).c_str());
    // The deepest first.
    for (; !made_.empty(); made_.pop_back()) ::RemoveDirectoryW(verbatim(made_.back()).c_str());
    Win32Files::TearDown();
  }

  // The prefix makes Windows take the name as it stands, so it must already be a full path with
  // backslashes and no "." or ".." parts.
  static std::wstring verbatim(const std::wstring& full) { return L"\\\\?\\" + full; }

  std::string long_contents(const wchar_t* file) {
    return contents_of(verbatim(long_folder_ + L"\\" + file));
  }

  std::wstring long_folder_;
  std::vector<std::wstring> made_;
};

TEST_F(Win32LongNames, FilesAreMadeOpenedReadAndWritten) {
  const std::string roster = utf8(long_folder_ + L"\\soldier.dat");
  ASSERT_GT(roster.size(), 300u);
  ASSERT_EQ(env_.create_empty(roster), Refusal::None);
  const platform::Opened opened = env_.open_existing(roster, Access::ReadWrite);
  ASSERT_EQ(opened.refusal, Refusal::None);
  EXPECT_EQ(opened.kind, platform::FileKind::Regular);
  EXPECT_EQ(env_.write(opened.handle, "record", 6).count, 6u);
  char got[6] = {};
  // Six bytes are asked for at position 2 of a 6-byte file, so 4 arrive. The write left off at the
  // end of the file, which must not affect where this read starts.
  EXPECT_EQ(env_.read_at(opened.handle, 2, got, sizeof got).count, 4u);
  EXPECT_EQ(std::string(got, 4), "cord");
  EXPECT_EQ(env_.close(opened.handle), Refusal::None);
  EXPECT_EQ(long_contents(L"soldier.dat"), "record");
  // A name with a relative part is made full before it takes the long form.
  const std::string winding = utf8(long_folder_ + L"\\..\\") +
                              utf8(long_folder_.substr(long_folder_.rfind(L'\\') + 1)) +
                              "\\.\\soldier.dat";
  // The name goes up one level, back down into the same folder and through a ".". These parts have
  // no meaning after the verbatim prefix, so the open succeeds only if they are resolved first.
  const platform::Opened again = env_.open_existing(winding, Access::ReadOnly);
  ASSERT_EQ(again.refusal, Refusal::None) << winding;
  EXPECT_EQ(again.identity, opened.identity);
  env_.close(again.handle);
  EXPECT_STREQ(
      refusal_name(
          env_.open_existing(utf8(long_folder_ + L"\\absent.txt"), Access::ReadOnly).refusal),
      refusal_name(Refusal::FileNotFound));
}

// The whole run, in-process, with the folder as the current directory.
TEST_F(Win32LongNames, ARunInTheFolderWritesBothFiles) {
  if (::SetCurrentDirectoryW(long_folder_.c_str()) == 0)
    GTEST_SKIP() << "this system takes no current directory of " << long_folder_.size()
                 << " characters (Windows without long names allowed)";
  testing::SoldierDraft ada;
  ada.rank = 2;
  ada.name = "Ada";
  testing::SoldierDraft bram;
  bram.name = "Bram Okafor";
  const std::string records = testing::roster_bytes({ada, bram});
  const std::wstring roster = verbatim(long_folder_ + L"\\soldier.dat");
  put_at(roster, records);
  // The model works out the report and the export from the same bytes, so the expected texts are
  // not spelled out here.
  const testing::ModelOutputs expected = testing::model_run(records);
  EXPECT_EQ(run_musters(env_), 0);
  // The run must leave the roster byte for byte as it was.
  EXPECT_EQ(long_contents(L"soldier.dat"), records);
  EXPECT_EQ(long_contents(L"soldier.txt"), expected.report);
  EXPECT_EQ(long_contents(L"soldier.cdf"), expected.exported);
}

// A break ends the process as it ends every Windows program broken off.
// Wine sends no Ctrl+Break (not from a terminal's keys, and its
// GenerateConsoleCtrlEvent refuses one), so the handler gets both events as
// the system hands them over; the tests of the console under wine press
// Ctrl+C.
TEST(Win32Breaks, EndTheProcessWithTheStatusOfABreak) {
  for (const DWORD event : {DWORD{CTRL_C_EVENT}, DWORD{CTRL_BREAK_EVENT}}) {
    SCOPED_TRACE(event);
    // EXPECT_EXIT runs the block in a child process, so the handler can end that process while the
    // test program lives on to check its exit status. The status is cast because ExitedWithCode
    // takes an int.
    EXPECT_EXIT(
        {
          platform::system_env();
          platform::on_console_event(event);
        },
        ::testing::ExitedWithCode(static_cast<int>(STATUS_CONTROL_C_EXIT)), "");
  }
}

// A Windows process has no limit on memory of its own to raise: the advice
// is Windows'.
TEST(Win32Conventions, TheAdviceForMemoryIsWindows) {
  const Failure out_of_memory{error::OUT_OF_MEMORY, {}, {}, {}};
  EXPECT_EQ(compose_reason_line(out_of_memory, platform::system_env().conventions()).view(),
            "musters: there is not enough memory; close other programs, then run musters again\n");
}

}  // namespace
}  // namespace musters

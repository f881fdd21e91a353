// What Windows reads from musters.exe before it runs it, read back from the
// built file: the version information (the same version --version tells),
// the manifest, the icon, and the oldest Windows its PE header admits. The
// toolchain's windres turns the .exe's resources into a .res file, parsed
// here; icoutils' wrestool, where installed, is a second reader.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/scratch.h"
#include "support/tools.h"

namespace musters::testing {
namespace {

std::uint32_t little_endian(const std::string& bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t k = width; k > 0; --k)
    value = (value << 8) | static_cast<unsigned char>(bytes.at(at + k - 1));
  return value;
}

std::size_t aligned(std::size_t at) { return (at + 3) & ~std::size_t{3}; }

// UTF-16 text (ASCII only, as every resource here is) from `at` to its NUL;
// `at` ends up after the NUL.
std::string ascii_of_utf16(const std::string& bytes, std::size_t& at) {
  std::string text;
  for (std::uint32_t unit = little_endian(bytes, at, 2); unit != 0;
       unit = little_endian(bytes, at, 2)) {
    text += unit < 0x80 ? static_cast<char>(unit) : '?';
    at += 2;
  }
  at += 2;
  return text;
}

// A resource's type or name: a number, or else a text.
std::string id_at(const std::string& bytes, std::size_t& at) {
  if (little_endian(bytes, at, 2) == 0xFFFF) {
    const std::uint32_t number = little_endian(bytes, at + 2, 2);
    at += 4;
    return std::to_string(number);
  }
  return ascii_of_utf16(bytes, at);
}

using Resources = std::map<std::pair<std::string, std::string>, std::string>;

// The resources of a .res file by type and name: each is a header (data
// size, header size, type, name, ...) and its data, both aligned to 4.
Resources parse_res(const std::string& bytes) {
  Resources resources;
  for (std::size_t at = 0; at + 8 <= bytes.size();) {
    const std::uint32_t data_size = little_endian(bytes, at, 4);
    const std::uint32_t header_size = little_endian(bytes, at + 4, 4);
    std::size_t id = at + 8;
    const std::string type = id_at(bytes, id);
    const std::string name = id_at(bytes, id);
    const std::size_t data = at + header_size;
    if (data_size > 0) resources[{type, name}] = bytes.substr(data, data_size);
    at = aligned(data + data_size);
  }
  return resources;
}

// VS_VERSIONINFO: nodes of (length, value length, kind, key, value,
// children); the fixed part's numbers and every string by key.
struct VersionInfo {
  std::array<std::uint32_t, 4> file_version{};
  std::array<std::uint32_t, 4> product_version{};
  std::map<std::string, std::string> strings;
};

void read_node(const std::string& bytes, std::size_t at, VersionInfo& info) {
  const std::size_t end = at + little_endian(bytes, at, 2);
  const std::uint32_t value_length = little_endian(bytes, at + 2, 2);
  const bool text = little_endian(bytes, at + 4, 2) == 1;
  std::size_t next = at + 6;
  const std::string key = ascii_of_utf16(bytes, next);
  next = aligned(next);
  if (key == "VS_VERSION_INFO") {
    EXPECT_EQ(little_endian(bytes, next, 4), 0xFEEF04BDu) << "no fixed version part";
    const auto pair = [&](std::size_t offset) {
      const std::uint32_t high = little_endian(bytes, next + offset, 4);
      const std::uint32_t low = little_endian(bytes, next + offset + 4, 4);
      return std::array<std::uint32_t, 4>{high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF};
    };
    info.file_version = pair(8);
    info.product_version = pair(16);
  } else if (text && value_length > 0) {
    std::size_t value = next;
    info.strings[key] = ascii_of_utf16(bytes, value);
  }
  // A text value's length counts UTF-16 units, any other its bytes.
  next = aligned(next + std::size_t{value_length} * (text ? 2 : 1));
  while (next < end) {
    read_node(bytes, next, info);
    next = aligned(next + little_endian(bytes, next, 2));
  }
}

class BuiltExe : public ::testing::Test {
 protected:
  void SetUp() override {
    const RunResult converted = run_process(
        {MUSTERS_WINDRES, "-i", MUSTERS_WINDOWS_EXE, "-O", "res", "-o", scratch_.file("musters.res")},
        scratch_.path());
    ASSERT_EQ(converted.exit_status, 0) << MUSTERS_WINDRES << ": " << converted.standard_error;
    resources_ = parse_res(read_file(scratch_.file("musters.res")).value_or(""));
  }

  // The resource of that type (a number: 3 icon, 14 icon group, 16 version,
  // 24 manifest) and name; empty when it is not there.
  std::string resource(int type, int name) {
    const auto found = resources_.find({std::to_string(type), std::to_string(name)});
    return found == resources_.end() ? std::string() : found->second;
  }

  ScratchDir scratch_;
  Resources resources_;
};

TEST_F(BuiltExe, VersionInformationTellsTheVersionThatVersionTells) {
  const RunResult told = run_process({musters_binary(), "--version"}, scratch_.path());
  ASSERT_EQ(told.exit_status, 0);
  ASSERT_EQ(told.standard_output.rfind("musters ", 0), 0u) << told.standard_output;
  std::string version = told.standard_output.substr(8);
  while (!version.empty() && (version.back() == '\n' || version.back() == '\r')) version.pop_back();
  EXPECT_EQ(version, MUSTERS_BUILT_VERSION);

  const std::string data = resource(16, 1);
  ASSERT_FALSE(data.empty()) << "no version information";
  VersionInfo info;
  read_node(data, 0, info);
  EXPECT_EQ(info.strings["ProductVersion"], version);
  EXPECT_EQ(info.strings["FileVersion"], version);
  std::string numbers;
  for (const std::uint32_t part : info.file_version) numbers += std::to_string(part) + ".";
  EXPECT_EQ(numbers, version + ".0.");
  EXPECT_EQ(info.product_version, info.file_version);
  EXPECT_EQ(info.strings["ProductName"], "musters");
  EXPECT_EQ(info.strings["OriginalFilename"], "musters.exe");
  EXPECT_FALSE(info.strings["FileDescription"].empty());
  // The holder of LICENSE, its line whole.
  const std::string license = read_file(source_root() / "LICENSE").value_or("");
  const std::string copyright = info.strings["LegalCopyright"];
  ASSERT_EQ(copyright.rfind("Copyright (c) ", 0), 0u) << copyright;
  EXPECT_NE(license.find("\n" + copyright + "\n"), std::string::npos) << copyright;
  EXPECT_NE(copyright.find(info.strings["CompanyName"]), std::string::npos);
}

TEST_F(BuiltExe, ManifestRunsAsTheUserOnTheWindowsItIsMadeFor) {
  const std::string manifest = resource(24, 1);
  ASSERT_FALSE(manifest.empty()) << "no application manifest";
  struct Field {
    const char* what;
    std::string text;
    bool present;
  };
  const Field fields[] = {
      {"never elevated", "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>", true},
      {"Windows 10 and 11", "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>", true},
      {"Windows 8.1", "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>", true},
      {"Windows 8", "<supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>", true},
      {"Windows 7", "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>", true},
      {"not Vista, never tried", "e2011457-1546-43c5-a5fe-008deee3d3f0", false},
      {"long names",
       "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true"
       "</longPathAware>",
       true},
      {"its own version", std::string("version=\"") + MUSTERS_BUILT_VERSION + ".0\"", true},
  };
  for (const Field& field : fields) {
    EXPECT_EQ(manifest.find(field.text) != std::string::npos, field.present)
        << field.what << ": " << field.text << "\n"
        << manifest;
  }
}

TEST_F(BuiltExe, IconHasEverySizeAsDrawn) {
  const std::string group = resource(14, 1);
  ASSERT_GE(group.size(), 6u) << "no icon";
  const std::string drawn = read_file(MUSTERS_ICON_PATH).value_or("");
  ASSERT_GE(drawn.size(), 6u) << MUSTERS_ICON_PATH;
  const std::uint32_t count = little_endian(group, 4, 2);
  ASSERT_EQ(count, little_endian(drawn, 4, 2));
  std::vector<int> sizes;
  for (std::uint32_t k = 0; k < count; ++k) {
    // An entry of 14 bytes: width, height, ..., size of the image, its id.
    const std::size_t entry = 6 + 14 * k;
    const int size = group.at(entry) == 0 ? 256 : static_cast<unsigned char>(group.at(entry));
    sizes.push_back(size);
    const std::string image = resource(3, static_cast<int>(little_endian(group, entry + 12, 2)));
    ASSERT_EQ(image.size(), little_endian(group, entry + 8, 4)) << size << " pixels";
    // The .ico file's entry of 16 bytes names where its image is.
    const std::size_t file_entry = 6 + 16 * k;
    EXPECT_TRUE(image == drawn.substr(little_endian(drawn, file_entry + 12, 4),
                                      little_endian(drawn, file_entry + 8, 4)))
        << "the " << size << "-pixel image is not the one drawn";
    if (size == 256) {
      EXPECT_EQ(image.substr(1, 3), "PNG");
    } else {
      EXPECT_EQ(little_endian(image, 4, 4), static_cast<std::uint32_t>(size));  // bitmap width
      EXPECT_EQ(little_endian(image, 14, 2), 32u);                              // bits per pixel
    }
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 256}));
}

// A second reader: icoutils' wrestool finds the same resources.
TEST_F(BuiltExe, WrestoolReadsTheSame) {
  if (!tool_found("wrestool")) GTEST_SKIP() << "wrestool (icoutils) not found";
  for (const auto& [type, wanted] : {std::pair{"16", resource(16, 1)}, {"24", resource(24, 1)}}) {
    const RunResult extracted =
        run_process({"wrestool", "-x", "--raw", "--type=" + std::string(type), MUSTERS_WINDOWS_EXE},
                    scratch_.path());
    EXPECT_EQ(extracted.exit_status, 0) << extracted.standard_error;
    EXPECT_TRUE(extracted.standard_output == wanted) << "type " << type;
  }
  // wrestool rebuilds the .ico file, and ends it with zero bytes.
  const RunResult icon =
      run_process({"wrestool", "-x", "--type=14", MUSTERS_WINDOWS_EXE}, scratch_.path());
  const std::string drawn = read_file(MUSTERS_ICON_PATH).value_or("");
  ASSERT_GE(icon.standard_output.size(), drawn.size());
  EXPECT_TRUE(icon.standard_output.compare(0, drawn.size(), drawn) == 0)
      << "wrestool's icon is not the one drawn";
  EXPECT_EQ(icon.standard_output.find_first_not_of('\0', drawn.size()), std::string::npos);
}

// The oldest Windows the header admits is what the imports need: Vista
// (6.0) has GetTickCount64 and CompareStringOrdinal, XP does not.
TEST(PeHeader, AdmitsWindowsVistaAndLater) {
  const RunResult dump = run_process({MUSTERS_OBJDUMP, "-p", MUSTERS_WINDOWS_EXE}, ".");
  ASSERT_EQ(dump.exit_status, 0) << dump.standard_error;
  for (const char* field : {"MajorSubsystemVersion\t6\n", "MinorSubsystemVersion\t0\n",
                            "MajorOSystemVersion\t6\n", "MinorOSystemVersion\t0\n"}) {
    EXPECT_NE(dump.standard_output.find(field), std::string::npos) << field;
  }
  for (const char* imported : {"GetTickCount64", "CompareStringOrdinal"}) {
    EXPECT_NE(dump.standard_output.find(imported), std::string::npos)
        << imported << " is no longer imported: the header may admit an older Windows";
  }
}

// The functions musters.exe imports, by DLL, as objdump lists them.
std::map<std::string, std::set<std::string>> imports() {
  const RunResult dump = run_process({MUSTERS_OBJDUMP, "-p", MUSTERS_WINDOWS_EXE}, ".");
  EXPECT_EQ(dump.exit_status, 0) << dump.standard_error;
  std::map<std::string, std::set<std::string>> by_dll;
  std::istringstream lines(dump.standard_output);
  std::string dll;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("\tDLL Name: ")) {
      dll = line.substr(11);
      by_dll[dll];
      continue;
    }
    // "\tVMA\t  HINT  NAME" under a DLL's name.
    std::istringstream words(line);
    std::string vma;
    std::string hint;
    std::string name;
    if (!dll.empty() && line.starts_with("\t") && words >> vma >> hint >> name &&
        hint.find_first_not_of("0123456789") == std::string::npos) {
      by_dll[dll].insert(name);
    }
  }
  return by_dll;
}

std::set<std::string> functions_of(const std::map<std::string, std::set<std::string>>& by_dll,
                                   const std::string& dll) {
  const auto found = by_dll.find(dll);
  return found == by_dll.end() ? std::set<std::string>{} : found->second;
}

// What musters.exe asks of Windows is what our code calls, and what the C
// and C++ runtime need to start, unwind an exception and guard the stack:
// nothing that starts, stops or reads another thread or process (which
// antivirus heuristics weigh). A new call of the system adds its name here.
TEST(Imports, AreWhatTheProgramUses) {
  const auto by_dll = imports();
  std::set<std::string> dlls;
  for (const auto& [dll, functions] : by_dll) dlls.insert(dll);
  EXPECT_EQ(dlls, (std::set<std::string>{"ADVAPI32.dll", "KERNEL32.dll", "msvcrt.dll"}));
  const std::set<std::string> kernel32 = {
      // platform_win32.cc
      "CloseHandle", "CompareStringOrdinal", "CreateFileW", "FlushConsoleInputBuffer",
      "FormatMessageW", "GetConsoleMode", "GetConsoleProcessList", "GetConsoleScreenBufferInfo",
      "GetCurrentProcess", "GetFileAttributesW", "GetFileInformationByHandle", "GetFileType",
      "GetFullPathNameW", "GetLastError", "GetStdHandle", "GetTickCount64", "LockFileEx",
      "ReadConsoleInputW", "ReadFile", "SetConsoleCtrlHandler", "SetConsoleMode", "SetEndOfFile",
      "SetFilePointerEx", "TerminateProcess", "WaitForSingleObject", "WideCharToMultiByte",
      "WriteConsoleW", "WriteFile",
      // the C runtime's start (its pseudo-relocations: VirtualProtect,
      // VirtualQuery), its locks and thread-local storage
      "DeleteCriticalSection", "EnterCriticalSection", "GetCurrentThreadId", "GetModuleHandleW",
      "GetProcAddress", "GetStartupInfoA", "InitializeCriticalSection", "IsDBCSLeadByteEx",
      "LeaveCriticalSection", "LoadLibraryW", "MultiByteToWideChar", "SetLastError",
      "SetUnhandledExceptionFilter", "Sleep", "TlsAlloc", "TlsFree", "TlsGetValue", "TlsSetValue",
      "VirtualProtect", "VirtualQuery", "CreateSemaphoreW", "ReleaseSemaphore",
      // exceptions: the unwinder
      "RaiseException", "RtlCaptureContext", "RtlLookupFunctionEntry", "RtlUnwindEx",
      "RtlVirtualUnwind", "__C_specific_handler"};
  EXPECT_EQ(functions_of(by_dll, "KERNEL32.dll"), kernel32);
  // The stack protector's random guard.
  EXPECT_EQ(functions_of(by_dll, "ADVAPI32.dll"),
            (std::set<std::string>{"CryptAcquireContextA", "CryptGenRandom", "CryptReleaseContext"}));
  // The C library: none of its calls that start a thread or a program.
  for (const std::string& function : functions_of(by_dll, "msvcrt.dll")) {
    for (const char* starts : {"_beginthread", "_endthread", "system", "_spawn", "_exec", "_popen"}) {
      EXPECT_FALSE(function.starts_with(starts)) << "msvcrt.dll's " << function;
    }
  }
}

}  // namespace
}  // namespace musters::testing

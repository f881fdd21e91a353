/*
 * Plays a table of file scenarios against a system's file services and compares the written record
 * of the calls with a fixed text. A row first prepares its files through the World, then drives
 * the Env through a Steps object, which adds lines of text as the calls return. The finished text
 * is compared as a whole, so the order of the calls and the exact wording both count. File names
 * go into it without the root directory, which keeps it the same from one system to the next. Rows
 * that need a feature the World lacks are passed over.
 */
#include "support/env_contract.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/refusal_name.h"

namespace musters::testing {
namespace {

using platform::Access;
using platform::FileHandle;
using platform::FileKind;
using platform::Opened;
using platform::Refusal;

// The leading space belongs to the word, so an open that learned no kind ends its line straight
// after the refusal, as in "open gone rw: FileNotFound".
const char* kind_name(FileKind kind) {
  switch (kind) {
    case FileKind::Unknown:
      return "";
    case FileKind::Regular:
      return " regular";
    case FileKind::Directory:
      return " directory";
    case FileKind::Special:
      return " special";
  }
  return " ?";
}

const char* access_name(Access access) {
  switch (access) {
    case Access::ReadWrite:
      return "rw";
    case Access::WriteOnly:
      return "w";
    case Access::ReadOnly:
      return "r";
  }
  return "?";
}

// The calls of a case, each written down as it went.
class Steps {
 public:
  explicit Steps(World& world) : world_(world), env_(world.env()) {}

  // Opens the name in each access in turn, closing what opened.
  Steps& open_each(const std::string& name) {
    // The order rw, w, r is fixed by the expected transcripts.
    for (const Access access : {Access::ReadWrite, Access::WriteOnly, Access::ReadOnly}) {
      const Opened opened = open(name, access);
      // A handle is there to close only when nothing was refused. This close adds no line, unlike
      // close() below.
      if (opened.refusal == Refusal::None) env_.close(opened.handle);
    }
    return *this;
  }
  // Gives the Opened instead of *this, because the case needs its handle for later steps; a chain
  // of calls therefore cannot go on from here.
  Opened open(const std::string& name, Access access) {
    const Opened opened = env_.open_existing(world_.root() + name, access);
    // The kind is written for refused opens too: a directory opened for writing must give
    // "AccessDenied directory", so the Env has to fill in the kind along with the refusal.
    text_ += "open " + name + " " + access_name(access) + ": " + refusal_name(opened.refusal) +
             kind_name(opened.kind) + "\n";
    return opened;
  }
  Steps& create(const std::string& name) {
    text_ += "create " + name + ": " + refusal_name(env_.create_empty(world_.root() + name)) + "\n";
    return *this;
  }
  // Whether the two names open the same file, by identity.
  Steps& same_file(const std::string& one, const std::string& other) {
    const Opened first = env_.open_existing(world_.root() + one, Access::ReadOnly);
    const Opened second = env_.open_existing(world_.root() + other, Access::ReadOnly);
    // Identities are compared only when both opens succeeded; if either was refused, the line says
    // "is not". The refusal itself is not written down.
    const bool both = first.refusal == Refusal::None && second.refusal == Refusal::None;
    text_ += one + (both && first.identity == second.identity ? " is " : " is not ") + other + "\n";
    if (first.refusal == Refusal::None) env_.close(first.handle);
    if (second.refusal == Refusal::None) env_.close(second.handle);
    return *this;
  }
  Steps& read(FileHandle file, std::int64_t position, std::size_t length) {
    // The filler makes bytes that were counted but not stored visible: they would appear as '#' in
    // the transcript.
    std::string area(length, '#');
    const platform::Transferred got = env_.read_at(file, position, area.data(), length);
    text_ += "read " + std::to_string(length) + " at " + std::to_string(position) + ": " +
             refusal_name(got.refusal) + " '" + area.substr(0, got.count) + "'\n";
    return *this;
  }
  Steps& write(FileHandle file, const std::string& bytes) {
    const platform::Transferred put = env_.write(file, bytes.data(), bytes.size());
    text_ += "write '" + bytes + "': " + refusal_name(put.refusal) + " " + std::to_string(put.count) +
             "\n";
    return *this;
  }
  Steps& truncate(FileHandle file) {
    text_ += std::string("truncate: ") + refusal_name(env_.truncate(file)) + "\n";
    return *this;
  }
  Steps& close(FileHandle file) {
    text_ += std::string("close: ") + refusal_name(env_.close(file)) + "\n";
    return *this;
  }
  Steps& hold(FileHandle file) {
    text_ += std::string("hold: ") + refusal_name(env_.hold_file(file)) + "\n";
    return *this;
  }
  Steps& contents(const std::string& name) {
    // Asked of the World and not of the Env, so it shows the file from outside, even while a
    // handle on it is still open.
    const std::optional<std::string> bytes = world_.contents(name);
    // A missing file reads "no file" without quotes, and so differs from an empty one, which reads
    // ''.
    std::string shown = bytes ? "'" + *bytes + "'" : "no file";
    for (char& c : shown) {
      // The expected transcript is a C string, which ends at its first zero byte, so zero bytes
      // are shown as the digit 0. A real '0' in a file would look the same.
      if (c == '\0') c = '0';
    }
    text_ += name + " holds " + shown + "\n";
    return *this;
  }
  const std::string& text() const { return text_; }

 private:
  World& world_;
  platform::Env& env_;
  std::string text_;
};

// One row of the table. What set_up does leaves no trace in the transcript; only the calls made by
// play are written down. An empty needs means that the case is played on every world.
struct ContractCase {
  const char* label;
  std::function<void(World&)> set_up;
  std::function<void(Steps&)> play;
  const char* transcript;
  std::vector<Feature> needs = {};
};

// The change of letter at position 68 shows where a read began: 10 bytes from 60 must be eight a's
// and two b's.
const std::string HUNDRED = std::string(68, 'a') + std::string(32, 'b');

const ContractCase CASES[] = {
    {"MissingFile", [](World&) {},
     [](Steps& s) { s.open_each("gone").create("gone").contents("gone").open_each("gone"); },
     "open gone rw: FileNotFound\nopen gone w: FileNotFound\nopen gone r: FileNotFound\n"
     "create gone: None\ngone holds ''\n"
     "open gone rw: None regular\nopen gone w: None regular\nopen gone r: None regular\n"},
    {"PresentFile", [](World& w) { w.put_file("here", "kept"); },
     [](Steps& s) { s.open_each("here").create("here").contents("here"); },
     "open here rw: None regular\nopen here w: None regular\nopen here r: None regular\n"
     "create here: None\nhere holds 'kept'\n"},
    {"ReadOnlyFile",
     [](World& w) { w.put_file("locked", "kept", true); },
     [](Steps& s) { s.open_each("locked").create("locked").contents("locked"); },
     "open locked rw: AccessDenied\nopen locked w: AccessDenied\nopen locked r: None regular\n"
     "create locked: AccessDenied\nlocked holds 'kept'\n",
     {Feature::PermissionBits}},
    {"Directory",
     [](World& w) { w.make_directory("folder"); },
     [](Steps& s) { s.open_each("folder").create("folder"); },
     "open folder rw: AccessDenied directory\nopen folder w: AccessDenied directory\n"
     "open folder r: None directory\n"
     "create folder: AccessDenied\n",
     {Feature::Directories}},
    // Never opened, so whatever waits at its other end is not woken; its
    // creation, which only a file not there asks for, finds nobody reading.
    {"Fifo",
     [](World& w) { w.fifo("pipe"); },
     [](Steps& s) { s.open_each("pipe").create("pipe"); },
     "open pipe rw: SpecialFile special\nopen pipe w: SpecialFile special\n"
     "open pipe r: SpecialFile special\ncreate pipe: DeviceUnavailable\n",
     {Feature::Fifos}},
    {"MissingDirectoryPart", [](World&) {},
     [](Steps& s) { s.open_each("nowhere/file").create("nowhere/file"); },
     "open nowhere/file rw: PathNotFound\nopen nowhere/file w: PathNotFound\n"
     "open nowhere/file r: PathNotFound\ncreate nowhere/file: PathNotFound\n"},
    {"FileAsDirectoryPart", [](World& w) { w.put_file("plain", "x"); },
     [](Steps& s) { s.open_each("plain/file").create("plain/file"); },
     "open plain/file rw: PathNotFound\nopen plain/file w: PathNotFound\n"
     "open plain/file r: PathNotFound\ncreate plain/file: PathNotFound\n"},
    {"SymbolicLink",
     [](World& w) {
       w.put_file("target", "t");
       // The new name comes first here, whereas hard_link takes the existing file first.
       w.symlink("link", "target");
     },
     [](Steps& s) { s.open_each("link").same_file("link", "target"); },
     "open link rw: None regular\nopen link w: None regular\nopen link r: None regular\n"
     "link is target\n",
     {Feature::Links}},
    {"HardLink",
     [](World& w) {
       w.put_file("target", "t");
       w.hard_link("target", "second");
       // The same byte as in target, but a file of its own: a comparison by contents instead of
       // identity would wrongly call them the same.
       w.put_file("other", "t");
     },
     [](Steps& s) {
       s.open_each("second").same_file("second", "target").same_file("other", "target");
     },
     "open second rw: None regular\nopen second w: None regular\nopen second r: None regular\n"
     "second is target\nother is not target\n",
     {Feature::Links}},
    {"ChainOfLinksThroughASubdirectory",
     [](World& w) {
       w.put_file("target", "t");
       w.make_directory("sub");
       // The target is relative to the directory the link lies in, so from sub it leads back up to
       // the root.
       w.symlink("sub/middle", "../target");
       w.symlink("first", "sub/middle");
       // A link to the directory itself, so via/middle passes through a link in the middle of the
       // name and another at its end.
       w.symlink("via", "sub");
     },
     [](Steps& s) { s.same_file("first", "target").same_file("via/middle", "target"); },
     "first is target\nvia/middle is target\n",
     {Feature::Links, Feature::Directories}},
    {"DanglingLink",
     [](World& w) { w.symlink("link", "made"); },
     [](Steps& s) { s.open_each("link").create("link").contents("made").same_file("link", "made"); },
     "open link rw: FileNotFound\nopen link w: FileNotFound\nopen link r: FileNotFound\n"
     "create link: None\nmade holds ''\nlink is made\n",
     {Feature::Links}},
    {"DanglingLinkIntoAMissingDirectory",
     [](World& w) { w.symlink("link", "nowhere/made"); },
     [](Steps& s) {
       s.open("link", Access::WriteOnly);
       s.create("link");
     },
     "open link w: FileNotFound\ncreate link: PathNotFound\n",
     {Feature::Links}},
    {"LinkLoop",
     [](World& w) {
       // Each link leads to the other, so following them never arrives at a file.
       w.symlink("one", "two");
       w.symlink("two", "one");
     },
     [](Steps& s) {
       s.open("one", Access::ReadOnly);
       s.create("one");
     },
     "open one r: PathNotFound\ncreate one: PathNotFound\n",
     {Feature::Links}},
    {"ReadsAtAndPastTheEnd", [](World& w) { w.put_file("roster", HUNDRED); },
     [](Steps& s) {
       const Opened opened = s.open("roster", Access::ReadOnly);
       s.read(opened.handle, 0, 4).read(opened.handle, 60, 10).read(opened.handle, 68, 68);
       // Reading at the end (100) or beyond it (5000) is no refusal, just a count of zero; only
       // the negative position is refused.
       s.read(opened.handle, 100, 68).read(opened.handle, 5000, 68).read(opened.handle, -1, 4);
       s.close(opened.handle);
     },
     "open roster r: None regular\nread 4 at 0: None 'aaaa'\nread 10 at 60: None 'aaaaaaaabb'\n"
     "read 68 at 68: None 'bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb'\nread 68 at 100: None ''\n"
     "read 68 at 5000: None ''\nread 4 at -1: BadPosition ''\nclose: None\n"},
    // Writes go where the handle stands, also after the file was emptied.
    {"WritesTruncationAndClose", [](World& w) { w.put_file("out", "old contents"); },
     [](Steps& s) {
       const Opened opened = s.open("out", Access::WriteOnly);
       // Opening for writing keeps the old bytes, so "NEW" replaces just the first three. Emptying
       // the file leaves the handle at position 3.
       s.write(opened.handle, "NEW").contents("out").truncate(opened.handle).contents("out");
       // Written at position 3 of an empty file, "xy" leaves three zero bytes before it, shown as
       // 000xy.
       s.write(opened.handle, "xy").close(opened.handle).contents("out");
     },
     "open out w: None regular\nwrite 'NEW': None 3\nout holds 'NEW contents'\ntruncate: None\n"
     "out holds ''\nwrite 'xy': None 2\nclose: None\nout holds '000xy'\n"},
    // One handle holds the file until it is closed; a reader is not stopped.
    {"HeldFile",
     [](World& w) { w.put_file("out", "kept"); },
     [](Steps& s) {
       const Opened first = s.open("out", Access::WriteOnly);
       const Opened second = s.open("out", Access::WriteOnly);
       const Opened reader = s.open("out", Access::ReadOnly);
       // Holding again through the same handle succeeds; the second handle is refused although it
       // belongs to the same program.
       s.hold(first.handle).hold(first.handle).hold(second.handle).read(reader.handle, 0, 4);
       // Closing the first handle must release the hold, so the second handle's next attempt
       // succeeds.
       s.close(first.handle).hold(second.handle).close(second.handle).close(reader.handle);
     },
     "open out w: None regular\nopen out w: None regular\nopen out r: None regular\n"
     "hold: None\nhold: None\nhold: LockViolation\nread 4 at 0: None 'kept'\nclose: None\n"
     "hold: None\nclose: None\nclose: None\n",
     {Feature::Holds}},
    {"TransfersAgainstTheAccess", [](World& w) { w.put_file("file", "abc"); },
     [](Steps& s) {
       // The open itself succeeds; the refusal comes only with the transfer that the access does
       // not cover, and the file must stay as it was.
       const Opened reader = s.open("file", Access::ReadOnly);
       s.write(reader.handle, "z").close(reader.handle);
       const Opened writer = s.open("file", Access::WriteOnly);
       s.read(writer.handle, 0, 2).close(writer.handle).contents("file");
     },
     "open file r: None regular\nwrite 'z': Other 0\nclose: None\nopen file w: None regular\n"
     "read 2 at 0: Other ''\nclose: None\nfile holds 'abc'\n"},
};

// True only if the world has all the features the case needs, and so also when it needs none.
bool plays_on(const ContractCase& c, const World& world) {
  for (const Feature feature : c.needs) {
    if (!world.has(feature)) return false;
  }
  return true;
}

bool needs(const ContractCase& c, Feature feature) {
  for (const Feature needed : c.needs) {
    if (needed == feature) return true;
  }
  return false;
}

}  // namespace

void expect_every_contract_case(const std::function<std::unique_ptr<World>()>& make_world) {
  std::string not_played;
  for (const ContractCase& c : CASES) {
    SCOPED_TRACE(c.label);
    // Made even for a case that is then passed over, since only a world can tell what it has. Such
    // a case is not named in the skip.
    const std::unique_ptr<World> world = make_world();
    if (!plays_on(c, *world)) continue;
    // Runs before any change of user, so the files are prepared with the rights of the test
    // process itself.
    c.set_up(*world);
    // The lambda returns a copy of the text, which has to outlive the local Steps.
    const auto play = [&] {
      Steps steps(*world);
      c.play(steps);
      return steps.text();
    };
    // Only cases about permission bits go through unprivileged(); the others are played directly
    // and always give a transcript.
    const std::optional<std::string> transcript =
        needs(c, Feature::PermissionBits) ? world->unprivileged(play) : play();
    if (!transcript) {
      not_played += std::string(" ") + c.label;
      continue;
    }
    // A mismatch does not end the loop, so the remaining cases are still played.
    EXPECT_EQ(*transcript, c.transcript);
  }
  // Left until after the loop because GTEST_SKIP returns from the function: skipping earlier would
  // drop the cases that can still be played.
  if (!not_played.empty()) {
    GTEST_SKIP() << "root ignores permission bits, and could not become an unprivileged user to "
                    "play:"
                 << not_played;
  }
}

}  // namespace musters::testing

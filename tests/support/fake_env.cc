/*
 * Keeps a file tree in memory as two maps, one from full names to node numbers and one from node
 * numbers to contents, so that several names and open handles can share one file. Calls that take
 * a name turn it into an entry through find, while calls on a handle go straight to the node
 * number stored at open, so a later rename doesn't disturb them. The file services that can be
 * made to fail pass through enter first, which logs the call and picks an injected fault before
 * the tree is consulted. Their results leave through noted, which keeps the words for the last
 * refusal.
 */
#include "support/fake_env.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace musters::testing {
namespace {

// As many links as Linux follows in one name before it gives up.
constexpr int MAX_LINKS_FOLLOWED = 40;
constexpr std::uint64_t FAKE_VOLUME = 0xFA6E;

// Keeps the trailing slash: "/roster/a.dat" gives "/roster/", and a name without a slash gives an
// empty string.
std::string directory_part(const std::string& name) {
  const auto slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// Splits at slashes and drops empty parts, so "/a//b/" gives "a" and "b", while "/" and the empty
// string give nothing.
std::deque<std::string> parts_of(const std::string& name) {
  std::deque<std::string> parts;
  std::size_t start = 0;
  while (start <= name.size()) {
    const auto slash = std::min(name.find('/', start), name.size());
    if (slash > start) parts.push_back(name.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

// The root already ends in a slash, so it gets its own case. Otherwise the result would be
// "//roster", which would not match the key "/roster" in entries_.
std::string joined(const std::string& directory, const std::string& part) {
  return directory == "/" ? "/" + part : directory + "/" + part;
}

// The parent of "/roster" is "/", and the root is its own parent, so ".." cannot climb above it.
std::string parent_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

}  // namespace

FakeEnv::FakeEnv(std::string current_directory) : current_directory_(std::move(current_directory)) {
  // full_name appends relative names directly to this string, so it has to end in a slash.
  if (current_directory_.empty() || current_directory_.back() != '/') current_directory_ += '/';
  // The root is added by hand because add_directory works from the parts of a path, and "/" has
  // none.
  add_node("/", Node{NodeType::Directory, {}, false, {}});
  add_directory(current_directory_);
}

// Points the name at a fresh node. If the name was in use, its old node stays in nodes_, so other
// hard links and open handles still reach the old contents.
void FakeEnv::add_node(const std::string& name, Node node) {
  const std::uint64_t id = next_node_++;
  nodes_.emplace(id, std::move(node));
  entries_[name] = id;
}

void FakeEnv::add_directory(const std::string& path) {
  std::string at = "/";
  for (const std::string& part : parts_of(path)) {
    at = joined(at, part);
    if (!entries_.contains(at)) add_node(at, Node{NodeType::Directory, {}, false, {}});
  }
}

// Walks the name part by part, with `at` as the directory reached so far and `rest` as the parts
// still to come. With follow_last false, a link in the last place is returned as itself, but links
// in earlier places are still followed.
FakeEnv::Found FakeEnv::find(const std::string& name, bool follow_last) const {
  std::deque<std::string> rest = parts_of(name);
  std::string at = "/";
  int links = 0;
  while (!rest.empty()) {
    const std::string part = std::move(rest.front());
    rest.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      at = parent_of(at);
      continue;
    }
    const std::string path = joined(at, part);
    const bool last = rest.empty();
    const auto entry = entries_.find(path);
    // Only a missing last part leaves a path where a file could be made, so the two cases are kept
    // apart for put_file and create_unnoted.
    if (entry == entries_.end()) return {path, last ? Miss::Last : Miss::DirectoryPart};
    const Node& node = nodes_.at(entry->second);
    if (node.type == NodeType::Link && (!last || follow_last)) {
      // The count covers the whole walk, not one part: 40 links are followed and the 41st ends it,
      // which also stops links that point at each other.
      if (++links > MAX_LINKS_FOLLOWED) return {path, Miss::Loop};
      std::deque<std::string> target = parts_of(node.target);
      // The target's parts go in front of what is left. With "/roster/d/x" and d linking to "e/f",
      // the rest becomes e, f, x. `at` is still the directory holding the link, so a relative
      // target starts there, and an absolute one restarts at the root.
      rest.insert(rest.begin(), target.begin(), target.end());
      if (!node.target.empty() && node.target.front() == '/') at = "/";
      continue;
    }
    if (last) return {path, Miss::None};
    if (node.type != NodeType::Directory) return {path, Miss::NotDirectory};
    at = path;
  }
  // Reached when no named part is left to look up, as for "/", or a name ending in "." or "..".
  // The answer is then the directory the walk stands in.
  return {at, Miss::None};
}

FakeEnv::Node* FakeEnv::node_at(const std::string& name) {
  const Found found = find(name, true);
  return found.miss == Miss::None ? &nodes_.at(entries_.at(found.path)) : nullptr;
}

const FakeEnv::Node* FakeEnv::node_at(const std::string& name) const {
  const Found found = find(name, true);
  return found.miss == Miss::None ? &nodes_.at(entries_.at(found.path)) : nullptr;
}

// The system says only "missing"; which part is missing is told by looking
// at the directory the name itself names.
Refusal FakeEnv::missing(const std::string& name) const {
  // If "/roster/soldier.txt" is a link to "gone/x.dat" and "gone" does not exist, this still gives
  // FileNotFound, because "/roster/" itself is there. Asking for "/roster/gone/x.dat" directly
  // gives PathNotFound.
  const Node* directory = node_at(directory_part(name));
  return directory != nullptr && directory->type == NodeType::Directory ? Refusal::FileNotFound
                                                                        : Refusal::PathNotFound;
}

void FakeEnv::put_file(std::string_view name, std::string bytes, bool read_only) {
  const std::string full = full_name(name);
  if (find(full, true).miss == Miss::DirectoryPart) add_directory(directory_part(full));
  // The name is walked again because the directories just made can change where it ends.
  const Found found = find(full, true);
  if (found.miss == Miss::None) {
    // Overwrites the node in place and keeps its number, so hard links and open handles see the
    // new bytes. The read-only flag is replaced too.
    nodes_.at(entries_.at(found.path)) = Node{NodeType::File, std::move(bytes), read_only, {}};
  } else {
    add_node(found.path, Node{NodeType::File, std::move(bytes), read_only, {}});
  }
}

// The flag belongs to the node, so it applies under each of its hard links. It is checked at open
// and create, so a handle already open for writing goes on writing.
void FakeEnv::set_read_only(std::string_view name, bool read_only) {
  Node* node = node_at(full_name(name));
  if (node == nullptr || node->type != NodeType::File) throw std::out_of_range("no such file");
  node->read_only = read_only;
}

void FakeEnv::add_symlink(std::string_view name, std::string target) {
  const std::string full = full_name(name);
  add_directory(directory_part(full));
  add_node(full, Node{NodeType::Link, {}, false, std::move(target)});
}

void FakeEnv::add_hard_link(std::string_view existing, std::string_view name) {
  const Found found = find(full_name(existing), false);
  const std::string full = full_name(name);
  add_directory(directory_part(full));
  // If `existing` leads nowhere, at() throws std::out_of_range and no entry is made for the new
  // name.
  entries_[full] = entries_.at(found.path);
}

void FakeEnv::add_fifo(std::string_view name) {
  const std::string full = full_name(name);
  add_directory(directory_part(full));
  add_node(full, Node{NodeType::Fifo, {}, false, {}});
}

void FakeEnv::rename(std::string_view from, std::string_view to) {
  const std::string source = full_name(from);
  // The number is taken before the erase, since the entry is the link between name and node. A
  // missing source throws here, before anything has changed.
  const std::uint64_t id = entries_.at(find(source, false).path);
  entries_.erase(find(source, false).path);
  entries_[find(full_name(to), false).path] = id;
}

bool FakeEnv::has_file(std::string_view name) const {
  const Node* node = node_at(full_name(name));
  return node != nullptr && node->type == NodeType::File;
}

std::string FakeEnv::file(std::string_view name) const {
  const Node* node = node_at(full_name(name));
  return node != nullptr && node->type == NodeType::File ? node->bytes : std::string();
}

void FakeEnv::inject(Fault fault) {
  // Faults are compared with logged names as plain text, without following links. A fault on
  // "soldier.dat" therefore does not match a file opened as "soldier.txt", even if that is a link
  // to it.
  if (!fault.name.empty()) fault.name = full_name(fault.name);
  faults_.push_back(std::move(fault));
}

// The count runs over the whole log, including calls made before the fault was injected. After
// three writes, asking for nth 2 matches nothing, and the next write is nth 4.
void FakeEnv::fail_nth(Operation operation, int nth, Refusal refusal) {
  inject(Fault{operation, {}, nth, refusal, std::nullopt});
}

void FakeEnv::fail_every(Operation operation, std::string_view name, Refusal refusal) {
  inject(Fault{operation, std::string(name), 0, refusal, std::nullopt});
}

void FakeEnv::short_write(int nth, std::size_t stored) {
  inject(Fault{Operation::Write, {}, nth, Refusal::None, stored});
}

int FakeEnv::calls(Operation operation) const {
  return static_cast<int>(std::count_if(log_.begin(), log_.end(),
                                        [&](const Call& c) { return c.operation == operation; }));
}

int FakeEnv::calls(Operation operation, std::string_view name) const {
  const std::string full = full_name(name);
  return static_cast<int>(std::count_if(log_.begin(), log_.end(), [&](const Call& c) {
    return c.operation == operation && c.name == full;
  }));
}

// Runs the hook first, so faults it injects already apply to this call, and open and create walk
// the tree as the hook left it. Faults are tried in the order injected and the first that applies
// wins. The result points into faults_, so it holds only until that vector changes.
const FakeEnv::Fault* FakeEnv::enter(Call call) {
  if (before_call) before_call(call);
  const Operation operation = call.operation;
  const std::string name = call.name;
  // Logged before counting, so the current call is included and the first one is nth 1. Refused
  // calls count as well. The name and operation were copied above because this moves the call
  // away.
  log_.push_back(std::move(call));
  for (const Fault& fault : faults_) {
    if (fault.operation != operation || (!fault.name.empty() && fault.name != name)) continue;
    if (fault.nth == 0) return &fault;
    const auto seen = std::count_if(log_.begin(), log_.end(), [&](const Call& c) {
      return c.operation == operation && (fault.name.empty() || c.name == fault.name);
    });
    if (seen == fault.nth) return &fault;
  }
  return nullptr;
}

// An unknown handle has no name to log, so such a call can match only faults that are not tied to
// a file.
FakeEnv::Call FakeEnv::on(const Handle* open, Operation operation, std::size_t length,
                          std::int64_t position) {
  if (open == nullptr) return Call{operation, {}, length, position, Access::ReadOnly};
  // A write goes where the handle stands.
  if (operation == Operation::Write) position = static_cast<std::int64_t>(open->offset);
  return Call{operation, open->name, length, position, open->access};
}

// The pointer stays good while other handles are opened or closed, but not after this one is
// erased.
FakeEnv::Handle* FakeEnv::handle(platform::FileHandle file) {
  const auto found = handles_.find(file.value);
  return found == handles_.end() ? nullptr : &found->second;
}

std::string FakeEnv::full_name(std::string_view name) const {
  if (!name.empty() && name.front() == '/') return std::string(name);
  return current_directory_ + std::string(name);
}

std::string FakeEnv::resolve_name(std::string_view name) { return full_name(name); }

platform::Opened FakeEnv::open_unnoted(const std::string& name, Access access) {
  if (const Fault* fault = enter({Operation::Open, name, 0, 0, access})) {
    return {{}, fault->refusal};
  }
  const Found found = find(name, true);
  if (found.miss == Miss::Last || found.miss == Miss::DirectoryPart) return {{}, missing(name)};
  if (found.miss != Miss::None) return {{}, Refusal::PathNotFound};
  const std::uint64_t id = entries_.at(found.path);
  const Node& node = nodes_.at(id);
  // Built from the node number, so hard links to one file have equal identities, and a file put in
  // another's place by rename has a different one.
  const platform::FileIdentity identity{FAKE_VOLUME, id};
  platform::FileKind kind = platform::FileKind::Regular;
  switch (node.type) {
    case NodeType::Directory:
      // Only for reading, as the system allows, which says what it is.
      if (access != Access::ReadOnly) {
        return {{}, Refusal::AccessDenied, platform::FileKind::Directory, {}};
      }
      kind = platform::FileKind::Directory;
      break;
    case NodeType::Fifo:
      // Known by its name, never opened.
      return {{}, Refusal::SpecialFile, platform::FileKind::Special, {}};
    case NodeType::File:
      if (node.read_only && access != Access::ReadOnly) return {{}, Refusal::AccessDenied};
      break;
    case NodeType::Link:
      return {{}, Refusal::PathNotFound};  // not reached: the last link is followed
  }
  // Numbers only go up, so a closed handle's value is not given out again and later calls with it
  // are refused.
  const std::intptr_t value = next_handle_++;
  handles_.emplace(value, Handle{name, id, access, 0});
  return {platform::FileHandle{value}, Refusal::None, kind, identity};
}

Refusal FakeEnv::create_unnoted(const std::string& name) {
  if (const Fault* fault = enter({Operation::Create, name, 0, 0, Access::WriteOnly})) {
    return fault->refusal;
  }
  // The link is followed, so a missing target is made where the link points. Existing contents are
  // left alone and no handle is opened.
  const Found found = find(name, true);
  if (found.miss == Miss::Last) {
    // Through a dangling link this makes its target.
    add_node(found.path, Node{NodeType::File, {}, false, {}});
    return Refusal::None;
  }
  if (found.miss != Miss::None) return Refusal::PathNotFound;
  // It exists: opened for writing and closed again, which changes nothing.
  const Node& node = nodes_.at(entries_.at(found.path));
  if (node.type == NodeType::Directory || node.read_only) return Refusal::AccessDenied;
  if (node.type == NodeType::Fifo) return Refusal::DeviceUnavailable;
  return Refusal::None;
}

platform::Transferred FakeEnv::read_unnoted(platform::FileHandle file, std::int64_t position,
                                            char* destination, std::size_t length) {
  Handle* open = handle(file);
  if (const Fault* fault = enter(on(open, Operation::Read, length, position))) {
    return {0, fault->refusal};
  }
  if (open == nullptr || open->access == Access::WriteOnly) return {0, Refusal::Other};
  const Node& node = nodes_.at(open->node);
  if (node.type == NodeType::Directory) return {0, Refusal::AccessDenied};
  // The sign is checked before the cast below, which would turn a negative position into a huge
  // one.
  if (node.type != NodeType::File || position < 0) return {0, Refusal::BadPosition};
  const auto start = static_cast<std::size_t>(position);
  if (start >= node.bytes.size()) return {0, Refusal::None};
  // Near the end the read is cut short: 10 bytes in the file, position 8 and length 5 give 2
  // bytes. At or past the end it gives 0 bytes without a refusal. Reads leave the handle's write
  // offset where it was.
  const std::size_t count = std::min(length, node.bytes.size() - start);
  std::copy_n(node.bytes.data() + start, count, destination);
  return {count, Refusal::None};
}

platform::Transferred FakeEnv::write_unnoted(platform::FileHandle file, const char* bytes,
                                             std::size_t length) {
  Handle* open = handle(file);
  std::size_t count = length;
  if (const Fault* fault = enter(on(open, Operation::Write, length))) {
    // A fault without `stored` refuses outright. With it, the write goes on with a smaller count:
    // 10 bytes asked and 4 stored moves the offset by 4, so a retry continues from there.
    if (!fault->stored) return {0, fault->refusal};
    count = std::min(*fault->stored, length);
  }
  if (open == nullptr || open->access == Access::ReadOnly) return {0, Refusal::Other};
  Node& node = nodes_.at(open->node);
  if (node.type != NodeType::File) return {0, Refusal::Other};
  std::string& contents = node.bytes;
  // Like a descriptor: at its own offset, a gap after a truncation filled with 0.
  if (contents.size() < open->offset + count) contents.resize(open->offset + count, '\0');
  std::copy_n(bytes, count, contents.begin() + static_cast<std::ptrdiff_t>(open->offset));
  open->offset += count;
  return {count, Refusal::None};
}

Refusal FakeEnv::truncate_unnoted(platform::FileHandle file) {
  Handle* open = handle(file);
  if (const Fault* fault = enter(on(open, Operation::Truncate))) {
    return fault->refusal;
  }
  if (open == nullptr || open->access == Access::ReadOnly) return Refusal::Other;
  Node& node = nodes_.at(open->node);
  if (node.type != NodeType::File) return Refusal::Other;
  // The offset of this handle, and of others on the same file, is left as it was.
  node.bytes.clear();
  return Refusal::None;
}

Refusal FakeEnv::close_unnoted(platform::FileHandle file) {
  Handle* open = handle(file);
  const Fault* fault = enter(on(open, Operation::Close));
  if (open == nullptr) return fault != nullptr ? fault->refusal : Refusal::Other;
  // A refused close still gives the handle back, as the system does.
  handles_.erase(file.value);
  return fault != nullptr ? fault->refusal : Refusal::None;
}

Refusal FakeEnv::noted(Refusal refusal) {
  // Success leaves the earlier reason in place, so it can still be asked for after later calls
  // that worked, such as a close during cleanup.
  if (refusal != Refusal::None) reason_ = refusal_name(refusal);
  return refusal;
}

platform::Opened FakeEnv::noted(platform::Opened opened) {
  noted(opened.refusal);
  return opened;
}

platform::Transferred FakeEnv::noted(platform::Transferred transferred) {
  noted(transferred.refusal);
  return transferred;
}

platform::Opened FakeEnv::open_existing(const std::string& name, Access access) {
  return noted(open_unnoted(name, access));
}

// Answers without opening anything and without going through enter, so it is neither logged nor
// open to faults, and a miss leaves the refusal reason unchanged.
std::optional<platform::FileIdentity> FakeEnv::identity_of(const std::string& name) {
  const Found found = find(name, true);
  if (found.miss != Miss::None) return std::nullopt;
  return platform::FileIdentity{FAKE_VOLUME, entries_.at(found.path)};
}

Refusal FakeEnv::create_empty(const std::string& name) { return noted(create_unnoted(name)); }

platform::Transferred FakeEnv::read_at(platform::FileHandle file, std::int64_t position,
                                       char* destination, std::size_t length) {
  return noted(read_unnoted(file, position, destination, length));
}

platform::Transferred FakeEnv::write(platform::FileHandle file, const char* bytes,
                                     std::size_t length) {
  return noted(write_unnoted(file, bytes, length));
}

Refusal FakeEnv::truncate(platform::FileHandle file) { return noted(truncate_unnoted(file)); }

Refusal FakeEnv::close(platform::FileHandle file) { return noted(close_unnoted(file)); }

Refusal FakeEnv::hold_file(platform::FileHandle file) {
  Handle* open = handle(file);
  if (const Fault* fault = enter(on(open, Operation::Hold))) return noted(fault->refusal);
  if (open == nullptr) return noted(Refusal::Other);
  for (const auto& [value, other] : handles_) {
    // Compares nodes, not names, so a file opened through a hard link or symbolic link still
    // conflicts. Holding again through the same handle succeeds.
    if (value != file.value && other.node == open->node && other.held) {
      return noted(Refusal::LockViolation);
    }
  }
  open->held = true;
  return Refusal::None;
}

platform::Transferred FakeEnv::write_standard_output(const char* bytes, std::size_t length) {
  // Standard output has its own switch instead of the fault list. A refused write captures
  // nothing, and it does not update the refusal reason.
  if (standard_output_refusal) return {0, *standard_output_refusal};
  standard_output.append(bytes, length);
  return {length, Refusal::None};
}

platform::Transferred FakeEnv::write_standard_error(const char* bytes, std::size_t length) {
  standard_error.append(bytes, length);
  return {length, Refusal::None};
}

}  // namespace musters::testing

#include "support/fake_env.h"

#include <algorithm>
#include <utility>

namespace musters::testing {
namespace {

std::string directory_part(const std::string& name) {
  const auto slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

}  // namespace

FakeEnv::FakeEnv(std::string current_directory) : current_directory_(std::move(current_directory)) {
  if (current_directory_.empty() || current_directory_.back() != '/') current_directory_ += '/';
  directories_.insert("/");
  add_directory(current_directory_);
}

void FakeEnv::add_directory(const std::string& path) {
  std::string name = path;
  if (name.empty() || name.back() != '/') name += '/';
  // Every ancestor exists too.
  for (std::size_t slash = name.find('/'); slash != std::string::npos;
       slash = name.find('/', slash + 1)) {
    directories_.insert(name.substr(0, slash + 1));
  }
}

void FakeEnv::put_file(std::string_view name, std::string bytes, bool read_only) {
  files_[full_name(name)] = File{std::move(bytes), read_only};
}

void FakeEnv::set_read_only(std::string_view name, bool read_only) {
  files_.at(full_name(name)).read_only = read_only;
}

bool FakeEnv::has_file(std::string_view name) const {
  return files_.count(full_name(name)) != 0;
}

std::string FakeEnv::file(std::string_view name) const {
  const auto found = files_.find(full_name(name));
  return found == files_.end() ? std::string() : found->second.bytes;
}

void FakeEnv::inject(Fault fault) {
  if (!fault.name.empty()) fault.name = full_name(fault.name);
  faults_.push_back(std::move(fault));
}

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

const FakeEnv::Fault* FakeEnv::enter(Call call) {
  const Operation operation = call.operation;
  const std::string name = call.name;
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

FakeEnv::Call FakeEnv::on(const Handle* open, Operation operation, std::size_t length,
                          std::int64_t position) {
  if (open == nullptr) return Call{operation, {}, length, position, Access::ReadOnly};
  // A write goes where the handle stands.
  if (operation == Operation::Write) position = static_cast<std::int64_t>(open->offset);
  return Call{operation, open->name, length, position, open->access};
}

FakeEnv::Handle* FakeEnv::handle(platform::FileHandle file) {
  const auto found = handles_.find(file.value);
  return found == handles_.end() ? nullptr : &found->second;
}

std::string FakeEnv::full_name(std::string_view name) const {
  if (!name.empty() && name.front() == '/') return std::string(name);
  return current_directory_ + std::string(name);
}

std::string FakeEnv::resolve_name(std::string_view name) { return full_name(name); }

platform::Opened FakeEnv::open_existing(const std::string& name, Access access) {
  if (const Fault* fault = enter({Operation::Open, name, 0, 0, access})) {
    return {{}, fault->refusal};
  }
  if (directories_.count(directory_part(name)) == 0) return {{}, Refusal::PathNotFound};
  if (directories_.count(name + "/") != 0) return {{}, Refusal::AccessDenied};
  const auto found = files_.find(name);
  if (found == files_.end()) return {{}, Refusal::FileNotFound};
  if (found->second.read_only && access != Access::ReadOnly) return {{}, Refusal::AccessDenied};
  const std::intptr_t value = next_handle_++;
  handles_.emplace(value, Handle{name, access, 0});
  return {platform::FileHandle{value}, Refusal::None};
}

Refusal FakeEnv::create_empty(const std::string& name) {
  if (const Fault* fault = enter({Operation::Create, name, 0, 0, Access::WriteOnly})) {
    return fault->refusal;
  }
  if (directories_.count(directory_part(name)) == 0) return Refusal::PathNotFound;
  if (directories_.count(name + "/") != 0) return Refusal::None;  // exists, as a directory
  files_.try_emplace(name);
  return Refusal::None;
}

platform::Transferred FakeEnv::read_at(platform::FileHandle file, std::int64_t position,
                                       char* destination, std::size_t length) {
  Handle* open = handle(file);
  if (const Fault* fault = enter(on(open, Operation::Read, length, position))) {
    return {0, fault->refusal};
  }
  if (open == nullptr || open->access == Access::WriteOnly) return {0, Refusal::Other};
  if (position < 0) return {0, Refusal::BadPosition};
  const std::string& bytes = files_[open->name].bytes;
  const auto start = static_cast<std::size_t>(position);
  if (start >= bytes.size()) return {0, Refusal::None};
  const std::size_t count = std::min(length, bytes.size() - start);
  std::copy_n(bytes.data() + start, count, destination);
  return {count, Refusal::None};
}

platform::Transferred FakeEnv::write(platform::FileHandle file, const char* bytes,
                                     std::size_t length) {
  Handle* open = handle(file);
  std::size_t count = length;
  if (const Fault* fault = enter(on(open, Operation::Write, length))) {
    if (!fault->stored) return {0, fault->refusal};
    count = std::min(*fault->stored, length);
  }
  if (open == nullptr || open->access == Access::ReadOnly) return {0, Refusal::Other};
  std::string& contents = files_[open->name].bytes;
  // Like a descriptor: at its own offset, a gap after a truncation filled with 0.
  if (contents.size() < open->offset + count) contents.resize(open->offset + count, '\0');
  std::copy_n(bytes, count, contents.begin() + static_cast<std::ptrdiff_t>(open->offset));
  open->offset += count;
  return {count, Refusal::None};
}

Refusal FakeEnv::truncate(platform::FileHandle file) {
  Handle* open = handle(file);
  if (const Fault* fault = enter(on(open, Operation::Truncate))) {
    return fault->refusal;
  }
  if (open == nullptr || open->access == Access::ReadOnly) return Refusal::Other;
  files_[open->name].bytes.clear();
  return Refusal::None;
}

Refusal FakeEnv::close(platform::FileHandle file) {
  Handle* open = handle(file);
  const Fault* fault = enter(on(open, Operation::Close));
  if (open == nullptr) return fault ? fault->refusal : Refusal::Other;
  // A refused close still gives the handle back, as the system does.
  handles_.erase(file.value);
  return fault ? fault->refusal : Refusal::None;
}

platform::Transferred FakeEnv::write_standard_output(const char* bytes, std::size_t length) {
  if (standard_output_refusal) return {0, *standard_output_refusal};
  standard_output.append(bytes, length);
  return {length, Refusal::None};
}

}  // namespace musters::testing

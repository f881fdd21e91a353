/*
 * Looks programs up in PATH without running them; the list check gathers all missing names into
 * one gtest result, and the throwing form reuses its message.
 */
#include "support/tools.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace musters::testing {

bool tool_found(std::string_view name) {
  const char* path = std::getenv("PATH");
  const std::string_view directories = path == nullptr ? "/usr/bin:/bin" : path;
  std::size_t start = 0;
  // The bound includes the size so that an empty last entry counts: for "/bin:" start reaches 5,
  // the size, and the entry becomes the current directory.
  while (start <= directories.size()) {
    std::size_t end = directories.find(':', start);
    if (end == std::string_view::npos) end = directories.size();
    std::string directory(directories.substr(start, end - start));
    if (directory.empty()) directory = ".";
    const std::string candidate = directory + "/" + std::string(name);
    struct stat info {};
    // A directory can pass X_OK too, so the regular-file test keeps one of that name from counting
    // as the tool.
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

::testing::AssertionResult have_tools(std::initializer_list<std::string_view> names) {
  std::string missing;
  for (std::string_view name : names) {
    if (tool_found(name)) continue;
    if (!missing.empty()) missing += ", ";
    missing += std::string(name) + " not found";
  }
  if (missing.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << missing;
}

void require_tools(std::initializer_list<std::string_view> names) {
  const ::testing::AssertionResult found = have_tools(names);
  if (!found) throw std::runtime_error(found.message());
}

}  // namespace musters::testing

// The program under test as the tests start it in a cross build: a program
// of the build machine that runs it under the emulator with the same
// arguments, handles, directory and environment. No shell stands between: a
// shell would take a handle of its own (dash) or speak on standard error in
// a directory that was removed (bash).
#include "under_emulator.h"  // EMULATOR_WORDS and PROGRAM, written by the build

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  std::vector<char*> words;
  for (const char* word : EMULATOR_WORDS) words.push_back(const_cast<char*>(word));
  words.push_back(const_cast<char*>(PROGRAM));
  for (int i = 1; i < argc; ++i) words.push_back(argv[i]);
  words.push_back(nullptr);
  ::execv(words[0], words.data());
  std::fprintf(stderr, "%s: cannot start %s: %s\n", argv[0], words[0], std::strerror(errno));
  return 127;
}

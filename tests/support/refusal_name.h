// The names of the refusals, for the messages of tests. Only platform.h, so
// every test program can have it, the one of the web's system among them.
#ifndef MUSTERS_TESTS_SUPPORT_REFUSAL_NAME_H_
#define MUSTERS_TESTS_SUPPORT_REFUSAL_NAME_H_

#include "platform/platform.h"

namespace musters::testing {

// The enumerator's name.
const char* refusal_name(platform::Refusal refusal);

}  // namespace musters::testing

#endif  // MUSTERS_TESTS_SUPPORT_REFUSAL_NAME_H_

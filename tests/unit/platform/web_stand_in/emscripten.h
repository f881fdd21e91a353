// What platform_web.cc takes from Emscripten, for building it natively in
// its test: EM_JS, a function written in JavaScript for the page, becomes a
// plain declaration of that function, which the test defines.
#ifndef MUSTERS_TESTS_PLATFORM_WEB_STAND_IN_EMSCRIPTEN_H_
#define MUSTERS_TESTS_PLATFORM_WEB_STAND_IN_EMSCRIPTEN_H_

// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): Emscripten's own macro, stood in for.
#define EM_JS(result, name, parameters, ...) result name parameters

#endif  // MUSTERS_TESTS_PLATFORM_WEB_STAND_IN_EMSCRIPTEN_H_

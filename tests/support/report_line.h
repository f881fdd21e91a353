// A failure's report as the user reads it on standard output, composed here
// from its message and its place of call, not by the program's own
// compose_report: the form is what the runs check.
#ifndef MUSTERS_TESTS_SUPPORT_REPORT_LINE_H_
#define MUSTERS_TESTS_SUPPORT_REPORT_LINE_H_

#include <cstdio>
#include <string>
#include <string_view>

#include "runtime/failure.h"

namespace musters::testing {

// HHHH:HHHH, as a report shows a place of call.
inline std::string location_text(CallSite site) {
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(site.base),
                static_cast<unsigned>(site.offset));
  return text;
}

// One line of a report: its leading line end, the message, the location.
inline std::string report_line(std::string_view message, std::string_view location) {
  return "\r\n" + std::string(message) + " in module MUSTERS  at address " + std::string(location) +
         "\r\n";
}

inline std::string report_line(FailureNumber failure, CallSite site) {
  return report_line(failure_message(failure), location_text(site));
}

}  // namespace musters::testing

#endif  // MUSTERS_TESTS_SUPPORT_REPORT_LINE_H_

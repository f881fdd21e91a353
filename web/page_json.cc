/*
 * Appends JSON to one string, telling from its last character alone whether a comma is due.
 */
#include "page_json.h"

namespace musters::page {

Json& Json::text(std::string_view text) {
  static constexpr std::string_view HEX = "0123456789abcdef";
  out_ += '"';
  for (const char c : text) {
    // Where char is signed, a byte from 0x80 up is negative and would pass for a control
    // character.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out_ += '\\';
      out_ += c;
    } else if (byte < 0x20) {
      out_ += "\\u00";
      out_ += HEX[byte >> 4];
      out_ += HEX[byte & 0xF];
    } else {
      out_ += c;
    }
  }
  out_ += '"';
  return *this;
}

Json& Json::whole(std::int64_t value) {
  out_ += std::to_string(value);
  return *this;
}

Json& Json::raw(std::string_view piece) {
  out_ += piece;
  return *this;
}

Json& Json::key(std::string_view name) {
  item();
  return text(name).raw(":");
}

// Not for the value after key(): the output then ends in ':' and would gain a comma.
Json& Json::item() {
  if (!out_.empty() && out_.back() != '{' && out_.back() != '[') out_ += ',';
  return *this;
}

}  // namespace musters::page

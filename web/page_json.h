// JSON for what the page's worker parses: the description of a run, its
// summary and a comparison of two rosters.
#ifndef MUSTERS_WEB_PAGE_JSON_H_
#define MUSTERS_WEB_PAGE_JSON_H_

#include <string>
#include <string_view>

namespace musters::page {

class Json {
 public:
  explicit Json(std::string& out) : out_(out) {}

  Json& text(std::string_view text) {
    static constexpr std::string_view HEX = "0123456789abcdef";
    out_ += '"';
    for (const char c : text) {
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
  template <typename Integer>
  Json& number(Integer value) {
    out_ += std::to_string(value);
    return *this;
  }
  Json& raw(std::string_view piece) {
    out_ += piece;
    return *this;
  }
  Json& key(std::string_view name) {
    item();
    return text(name).raw(":");
  }
  Json& item() {
    if (!out_.empty() && out_.back() != '{' && out_.back() != '[') out_ += ',';
    return *this;
  }

 private:
  std::string& out_;
};

}  // namespace musters::page

#endif  // MUSTERS_WEB_PAGE_JSON_H_

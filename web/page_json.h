// JSON for what the page's worker parses: the description of a run, its
// summary and a comparison of two rosters.
#ifndef MUSTERS_WEB_PAGE_JSON_H_
#define MUSTERS_WEB_PAGE_JSON_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace musters::page {

// Out of line: inlined at every use, JSON was a tenth of the engine's code.
class Json {
 public:
  explicit Json(std::string& out) : out_(out) {}

  Json& text(std::string_view text);
  // Counts, codes and changes, all far within 64 bits.
  template <typename Integer>
  Json& number(Integer value) {
    return whole(static_cast<std::int64_t>(value));
  }
  Json& raw(std::string_view piece);
  Json& key(std::string_view name);
  Json& item();

 private:
  Json& whole(std::int64_t value);

  std::string& out_;
};

}  // namespace musters::page

#endif  // MUSTERS_WEB_PAGE_JSON_H_

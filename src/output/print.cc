#include "output/print.h"

namespace musters {

Printer::Printer(ChannelTable& channels, Console& console) : channels_(channels), console_(console) {}

void Printer::select_channel(std::int16_t number, CallSite site) {
  if (!channels_.is_open(number)) raise_failure(error::kBadFileNameOrNumber, site);
  target_ = number;
  site_ = site;
}

void Printer::print_line(std::initializer_list<std::string_view> pieces) {
  std::size_t length = 0;
  for (const std::string_view piece : pieces) length += piece.size();
  if (length > MAX_TEXT_LENGTH) {
    const CallSite site = site_;
    abandon_statement();
    raise_failure(error::kIllegalFunctionCall, site);
  }
  if (target_ == kConsole) {
    for (const std::string_view piece : pieces) console_.write(piece);
    console_.end_line();
    return;
  }
  const std::int16_t target = target_;
  const CallSite site = site_;
  // The selection ends with this statement, also when a write fails.
  abandon_statement();
  for (const std::string_view piece : pieces) channels_.write_bytes(target, piece, site);
  channels_.write_bytes(target, "\r\n", site);
}

void Printer::abandon_statement() {
  target_ = kConsole;
  site_ = CallSite{};
}

}  // namespace musters

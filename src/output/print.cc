/*
 * Handles the print statements that fail a check or go to the console, piece by piece.
 */
#include "output/print.h"

namespace musters {

Printer::Printer(ChannelTable& channels, Console& console) : channels_(channels), console_(console) {}

void Printer::refuse_channel(CallSite site) { raise_failure(error::BAD_FILE_NAME_OR_NUMBER, site); }

void Printer::refuse_length() {
  // Copied first: abandon_statement() resets site_, which the failure still has to report.
  const CallSite site = site_;
  abandon_statement();
  raise_failure(error::ILLEGAL_FUNCTION_CALL, site);
}

void Printer::print_on_console(std::initializer_list<std::string_view> pieces) {
  for (const std::string_view piece : pieces) console_.write(piece);
  console_.end_line();
}

}  // namespace musters

// Every record read, dead soldiers too, as three console lines.
#ifndef MUSTERS_OUTPUT_CONSOLE_LISTING_H_
#define MUSTERS_OUTPUT_CONSOLE_LISTING_H_

#include "output/print.h"
#include "roster/soldier_decoding.h"

namespace musters {

class ConsoleListing {
 public:
  explicit ConsoleListing(Printer& printer) : printer_(printer) {}

  // Rank text, the 26-byte name, an empty line.
  void list(const DecodedSoldier& soldier);

 private:
  Printer& printer_;
};

}  // namespace musters

#endif  // MUSTERS_OUTPUT_CONSOLE_LISTING_H_

// The worked example, one soldier and what each output holds for it, written
// out by hand: Ada, a sergeant of 14 missions and 9 kills in personal armour,
// with time units 58, stamina 62, health 36, bravery 60, reactions 52,
// firing accuracy 63, throwing accuracy 50 and strength 32. The converter
// and the model are both held to it, and the writers' cases change it one
// field at a time.
#ifndef MUSTERS_TESTS_SUPPORT_WORKED_EXAMPLE_H_
#define MUSTERS_TESTS_SUPPORT_WORKED_EXAMPLE_H_

#include <string_view>

#include "support/soldier_model.h"

namespace musters::testing {

inline SoldierDraft worked_example() {
  SoldierDraft s;
  s.rank = 2;
  s.missions = 14;
  s.kills = 9;
  s.name = "Ada";
  s.armour = 1;
  // Time units, health, stamina, reactions, strength, firing accuracy,
  // throwing accuracy, as the record holds them.
  s.set_bases({50, 30, 55, 45, 28, 55, 44});
  s.set_increases({8, 6, 7, 7, 4, 8, 6});
  s.bravery = {3, 2};
  // The bytes that carry no field are not 0, so that none of them can leak
  // into an output unseen.
  s.filler = 0xA5;
  return s;
}

inline constexpr std::string_view WORKED_EXAMPLE_BLOCK =
    "Name: Ada                       \r\n"
    "Rank: Sergeant (2)\r\n"
    "Missions: 14\r\n"
    "Kills: 9\r\n"
    "Armour: Personal Armour\r\n"
    "___________________________________________________\r\n"
    "Time Units:         58\r\n"
    "Stamina   :         62\r\n"
    "Health    :         36\r\n"
    "Bravery   :         60\r\n"
    "Reactions:          52\r\n"
    "Firing Accuracy:    63\r\n"
    "Throwing Accuracy:  50\r\n"
    "Strength:           32\r\n"
    "\r\n"
    "\r\n";

inline constexpr std::string_view WORKED_EXAMPLE_ROW =
    "\"Ada                       \",2,14,9,\"Personal Armour\","
    "\" 58\",\" 62\",\" 36\",\" 60\",\" 52\",\" 63\",\" 50\",\" 32\"\r\n";

inline constexpr std::string_view WORKED_EXAMPLE_LISTING =
    "Sergeant\r\nAda                       \r\n\r\n";

}  // namespace musters::testing

#endif  // MUSTERS_TESTS_SUPPORT_WORKED_EXAMPLE_H_

// The report block of the worked example, written out by hand: Ada, a
// sergeant of 14 missions and 9 kills in personal armour, with time units
// 58, stamina 62, health 36, bravery 60, reactions 52, firing accuracy 63,
// throwing accuracy 50 and strength 32. The converter and the model are both
// held to it.
#ifndef MUSTERS_TESTS_SUPPORT_WORKED_EXAMPLE_H_
#define MUSTERS_TESTS_SUPPORT_WORKED_EXAMPLE_H_

#include <string_view>

namespace musters::testing {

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

}  // namespace musters::testing

#endif  // MUSTERS_TESTS_SUPPORT_WORKED_EXAMPLE_H_

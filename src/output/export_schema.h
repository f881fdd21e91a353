// The columns of soldier.cdf, in their order: a heading and the item of the
// soldier each holds. The export writes its header and rows from this one
// table, and the web page takes the columns of its table from it.
#ifndef MUSTERS_OUTPUT_EXPORT_SCHEMA_H_
#define MUSTERS_OUTPUT_EXPORT_SCHEMA_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include "roster/soldier_decoding.h"

namespace musters {

enum class ExportItem : std::uint8_t {
  Name,
  Rank,
  Missions,
  Kills,
  Armour,
  TimeUnits,
  Stamina,
  Health,
  Bravery,
  Reactions,
  FiringAccuracy,
  ThrowingAccuracy,
  Strength,
};

struct ExportColumn {
  std::string_view heading;
  ExportItem item;
};

// The stats in the report's order, not that of the record's bytes.
inline constexpr std::array EXPORT_COLUMNS{
    ExportColumn{"Name", ExportItem::Name},
    ExportColumn{"Rank", ExportItem::Rank},
    ExportColumn{"Missions", ExportItem::Missions},
    ExportColumn{"Kills", ExportItem::Kills},
    ExportColumn{"Armour", ExportItem::Armour},
    ExportColumn{"TimeUnits", ExportItem::TimeUnits},
    ExportColumn{"Stamina", ExportItem::Stamina},
    ExportColumn{"Health", ExportItem::Health},
    ExportColumn{"Bravery", ExportItem::Bravery},
    ExportColumn{"Reactions", ExportItem::Reactions},
    ExportColumn{"Firing Accuracy", ExportItem::FiringAccuracy},
    ExportColumn{"Throwing Accuracy", ExportItem::ThrowingAccuracy},
    ExportColumn{"Strength", ExportItem::Strength},
};

// The item's value in a decoded soldier: the 26 bytes of the name, a number
// (written bare), or a text of the decoding (written in double quotes).
template <ExportItem ITEM>
constexpr const auto& export_value(const DecodedSoldier& s) {
  if constexpr (ITEM == ExportItem::Name) return s.name;
  if constexpr (ITEM == ExportItem::Rank) return s.rank;
  if constexpr (ITEM == ExportItem::Missions) return s.missions;
  if constexpr (ITEM == ExportItem::Kills) return s.kills;
  if constexpr (ITEM == ExportItem::Armour) return s.armour_text;
  if constexpr (ITEM == ExportItem::TimeUnits) return s.time_units_text;
  if constexpr (ITEM == ExportItem::Stamina) return s.stamina_text;
  if constexpr (ITEM == ExportItem::Health) return s.health_text;
  if constexpr (ITEM == ExportItem::Bravery) return s.bravery_text;
  if constexpr (ITEM == ExportItem::Reactions) return s.reactions_text;
  if constexpr (ITEM == ExportItem::FiringAccuracy) return s.firing_accuracy_text;
  if constexpr (ITEM == ExportItem::ThrowingAccuracy) return s.throwing_accuracy_text;
  if constexpr (ITEM == ExportItem::Strength) return s.strength_text;
}

// The value of column COLUMN, and whether the export writes it bare.
template <std::size_t COLUMN>
constexpr const auto& column_value(const DecodedSoldier& s) {
  return export_value<EXPORT_COLUMNS[COLUMN].item>(s);
}
template <std::size_t COLUMN>
constexpr bool is_bare_number() {
  return std::is_same_v<
      std::remove_cvref_t<decltype(column_value<COLUMN>(std::declval<DecodedSoldier>()))>,
      std::int16_t>;
}

// Calls visit(std::integral_constant<std::size_t, COLUMN>{}, value) for each
// column in order; unrolled when compiling, so a writer pays nothing for the
// table.
template <typename Visit>
constexpr void for_each_export_value(const DecodedSoldier& s, Visit&& visit) {
  [&]<std::size_t... COLUMN>(std::index_sequence<COLUMN...>) {
    (visit(std::integral_constant<std::size_t, COLUMN>{}, column_value<COLUMN>(s)), ...);
  }
  (std::make_index_sequence<EXPORT_COLUMNS.size()>{});
}

namespace detail {

inline constexpr std::string_view HEADING_SEPARATOR = ", ";

consteval std::size_t export_header_length() {
  std::size_t length = HEADING_SEPARATOR.size() * (EXPORT_COLUMNS.size() - 1);
  for (const ExportColumn& column : EXPORT_COLUMNS) length += column.heading.size();
  return length;
}

inline constexpr auto EXPORT_HEADER_BYTES = [] {
  std::array<char, export_header_length()> bytes{};
  std::size_t at = 0;
  for (const ExportColumn& column : EXPORT_COLUMNS) {
    if (at != 0) {
      for (const char c : HEADING_SEPARATOR) bytes[at++] = c;
    }
    for (const char c : column.heading) bytes[at++] = c;
  }
  return bytes;
}();

}  // namespace detail

// The headings joined by a comma and a blank, unquoted.
inline constexpr std::string_view EXPORT_HEADER{detail::EXPORT_HEADER_BYTES.data(),
                                                detail::EXPORT_HEADER_BYTES.size()};

}  // namespace musters

#endif  // MUSTERS_OUTPUT_EXPORT_SCHEMA_H_

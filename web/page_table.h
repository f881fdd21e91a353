// The page's table of a run's soldiers, filled as the run lists them, and
// the description of the run that the page reads: portable code, which the
// native unit tests reach; web/engine.cc hands both to the page's worker.
#ifndef MUSTERS_WEB_PAGE_TABLE_H_
#define MUSTERS_WEB_PAGE_TABLE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output/export_schema.h"
#include "platform/platform.h"
#include "roster/roster_converter.h"
#include "roster/soldier_decoding.h"
#include "runtime/failure.h"
#include "runtime/notes.h"

namespace musters::page {

// How a column of the table keeps its cells: the name's bytes, a number,
// or the index of one of the table's texts.
enum class CellForm : std::uint8_t { Name, Number, Text };

struct TableColumn {
  std::string_view heading;  // the export's
  CellForm form = CellForm::Name;
  std::size_t slot = 0;  // among the numbers or among the texts
  // The rank code, shown with its text as the report shows it.
  bool with_rank_text = false;
};

// Rank, missions and kills, then the eight stats as their values.
inline constexpr std::size_t NUMBER_SLOTS = 11;
// The armour text, then the rank text.
inline constexpr std::size_t TEXT_SLOTS = 2;
inline constexpr std::size_t RANK_TEXT_SLOT = 1;

// The export's columns, in its order, and where the table keeps each.
const std::array<TableColumn, EXPORT_COLUMNS.size()>& table_columns();
// The number slot of the rank code: it tells the dead from the living.
std::size_t rank_slot();

// Rows handed to the page: `rows` soldiers, their names (26 bytes each),
// then their numbers and text indexes column by column: slot s of the i-th
// soldier is at s * rows + i. Valid during the call only.
struct RowChunk {
  std::size_t rows = 0;
  std::span<const char> names;
  std::span<const std::int16_t> numbers;
  std::span<const std::uint8_t> text_indexes;
};

class RowReceiver {
 public:
  virtual ~RowReceiver() = default;
  virtual void take_rows(const RowChunk& chunk) = 0;
};

// The soldiers of a run, dead and living, in the order listed. Never an
// object per soldier or per value: arrays, handed to the page a chunk of
// rows at a time as they fill, so that the engine holds only the chunk
// being filled and the table lives once, in the page (a million soldiers'
// rows held here until the run ended were 53 MB, copied out while still
// held).
class SoldierTable final : public RunObserver {
 public:
  static constexpr std::size_t CHUNK_ROWS = 16384;

  explicit SoldierTable(RowReceiver& receiver) : receiver_(receiver) {}

  // Empty, for a new run, with room for a chunk, so that nothing moves
  // while the run fills it. False when memory is short.
  bool start();

  void soldier_listed(const DecodedSoldier& soldier) override;
  void failure_reported(const Failure& failure) override { failures_.push_back(failure); }
  // The notes of a normal end, as the program writes them after a run, the
  // roster called the file (the page's user chose it by its own name). For
  // want of memory there are none.
  void take_notes(const RunFindings& findings);

  // The rows not yet handed over, the last of the run.
  void hand_last_rows();

  std::size_t rows() const { return rows_; }
  std::size_t living() const { return living_; }
  // The texts the text indexes point into, in the order first met.
  const std::vector<std::string>& texts() const { return texts_; }
  const std::vector<Failure>& failures() const { return failures_; }
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  void hand_rows();
  std::uint8_t text_index(std::string_view text);

  RowReceiver& receiver_;
  std::vector<char> names_;
  std::vector<std::int16_t> numbers_;       // CHUNK_ROWS a slot
  std::vector<std::uint8_t> text_indexes_;  // CHUNK_ROWS a slot
  std::size_t held_ = 0;                    // rows in the chunk
  std::vector<std::string> texts_;
  std::vector<Failure> failures_;
  std::vector<std::string> notes_;
  std::size_t rows_ = 0;
  std::size_t living_ = 0;
};

// The run as the page reads it, in JSON: the columns, the table's texts,
// the counts, each failure reported (number, class, location, message, the
// report's lines, the sentence that says what failed, in the terms of the
// system of `conventions`: the page's own, and its hint), and the notes of
// a normal end.
std::string describe_run(const SoldierTable& table, const platform::SystemConventions& conventions);

}  // namespace musters::page

#endif  // MUSTERS_WEB_PAGE_TABLE_H_

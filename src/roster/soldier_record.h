// One 68-byte record of the roster file, kept as its raw bytes.
#ifndef MUSTERS_ROSTER_SOLDIER_RECORD_H_
#define MUSTERS_ROSTER_SOLDIER_RECORD_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace musters {

inline constexpr std::size_t SOLDIER_RECORD_SIZE = 68;
inline constexpr std::size_t NAME_LENGTH = 26;

class SoldierRecord {
 public:
  explicit SoldierRecord(std::span<const char, SOLDIER_RECORD_SIZE> bytes);

  std::int16_t rank() const { return int16_at(0); }
  std::int16_t missions() const { return int16_at(8); }
  std::int16_t kills() const { return int16_at(10); }
  // Points into this object, so the view must not outlive the record. It spans bytes 16 to 41
  // whole, with any byte 0 and what follows it; clean_name does the cutting.
  std::string_view name() const { return {bytes_.data() + 16, NAME_LENGTH}; }
  // The first byte decides: a 0 there means empty whatever follows, while a name of blanks is not
  // empty.
  bool name_is_empty() const { return bytes_[16] == 0; }

  // Each stat's increase lies 11 bytes after its base: time units at 42 and 53, bravery at 52 and
  // 63.
  std::uint8_t time_units_base() const { return byte_at(42); }
  std::uint8_t health_base() const { return byte_at(43); }
  std::uint8_t stamina_base() const { return byte_at(44); }
  std::uint8_t reactions_base() const { return byte_at(45); }
  std::uint8_t strength_base() const { return byte_at(46); }
  std::uint8_t firing_accuracy_base() const { return byte_at(47); }
  std::uint8_t throwing_accuracy_base() const { return byte_at(48); }
  std::uint8_t bravery_base() const { return byte_at(52); }
  std::uint8_t time_units_increase() const { return byte_at(53); }
  std::uint8_t health_increase() const { return byte_at(54); }
  std::uint8_t stamina_increase() const { return byte_at(55); }
  std::uint8_t reactions_increase() const { return byte_at(56); }
  std::uint8_t strength_increase() const { return byte_at(57); }
  std::uint8_t firing_accuracy_increase() const { return byte_at(58); }
  std::uint8_t throwing_accuracy_increase() const { return byte_at(59); }
  std::uint8_t armour() const { return byte_at(62); }
  std::uint8_t bravery_increase() const { return byte_at(63); }

 private:
  // Where char is signed, a byte FF would read as -1; the cast makes it 255, so int16_at can
  // combine bytes without sign bits spilling over.
  std::uint8_t byte_at(std::size_t offset) const { return static_cast<std::uint8_t>(bytes_[offset]); }
  // Little-endian two's complement.
  std::int16_t int16_at(std::size_t offset) const {
    // Bytes 2C 01 give 44 | 256 = 300; FF FF give 65535, which becomes -1, the rank of the dead.
    return static_cast<std::int16_t>(
        static_cast<std::uint16_t>(byte_at(offset) | (byte_at(offset + 1) << 8)));
  }

  // Has no initial value: the constructor's copy fills it, and the span's fixed length ensures
  // that no byte is left unset.
  std::array<char, SOLDIER_RECORD_SIZE> bytes_;
};

SoldierRecord parse_soldier_record(std::span<const char, SOLDIER_RECORD_SIZE> bytes);

}  // namespace musters

#endif  // MUSTERS_ROSTER_SOLDIER_RECORD_H_

#!/usr/bin/env python3
"""Write soldier.dat files for musters: headerless 68-byte records.

Two modes:

  make_roster.py describe ROSTER.json -o soldier.dat
      One record per entry of a JSON list (see DESCRIPTION below).

  make_roster.py random N [--seed S] [--tail K] -o soldier.dat
      N pseudo-random records, the same bytes for the same N and S on every
      machine (a private SplitMix64 generator, not Python's `random`). Every
      name is non-empty, so musters lists all N; about one in six is dead
      (rank -1), and ranks, armour codes and names cover the unusual values
      too (unknown codes, names of 26 bytes, garbage after the name's 0).
      --tail K appends the first K bytes (0 to 67) of one more record.

Without -o the bytes go to standard output. When they cannot be written (a
full disk, a missing directory) the tool says so in one line and exits with
status 1; a bad description gives status 2.

DESCRIPTION: a JSON list of objects, one per record, in file order. Every key
is optional; a missing one gives 0 bytes.

  rank, missions, kills   signed 16-bit integers (-32768 to 32767)
  name                    up to 26 bytes of the name field, written in code
                          page 437, the roster's character set, so that the
                          name shows on the terminal as written ("Renée" is
                          52 65 6E 82 65). Control characters stand for
                          their own bytes ("\\u0000" is a byte 0), and so do
                          the pictographs a terminal shows for them ("☺" is
                          the byte 1, "⌂" the byte 127). A shorter name is
                          filled with bytes 0.
  name_hex                the name field's raw bytes as hexadecimal, instead
                          of `name`
  armour                  armour code, 0 to 255
  base, increase          7 bytes each, in the record's order: time units,
                          health, stamina, reactions, strength, firing
                          accuracy, throwing accuracy
  bravery                 the two bravery bytes [base, increase]
  filler                  the 19 bytes that musters never looks at: one byte
                          value for all of them, or a hex string of 19 bytes
  cut                     keep only the first `cut` bytes of this record
                          (a trailing partial record; last entry only)

The example roster was made with:

  python3 tools/make_roster.py describe examples/roster.json -o examples/soldier.dat
"""

import argparse
import json
import struct
import sys

RECORD_SIZE = 68
NAME_OFFSET = 16
NAME_LENGTH = 26
BASE_OFFSET = 42          # 7 base bytes, 42..48
INCREASE_OFFSET = 53      # 7 increase bytes, 53..59, each 11 after its base
BRAVERY_BASE_OFFSET = 52
ARMOUR_OFFSET = 62
BRAVERY_INCREASE_OFFSET = 63
# Stretches that the converter never interprets: (offset, length).
FILLER_STRETCHES = ((2, 6), (12, 4), (49, 3), (60, 2), (64, 4))
FILLER_LENGTH = sum(length for _, length in FILLER_STRETCHES)  # 19


class RosterError(ValueError):
    pass


# How musters shows the bytes 1 to 31 and 127 on a terminal; Python's cp437
# codec has the control characters there instead.
PICTOGRAPHS = dict(zip(
    "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼⌂",
    list(range(1, 32)) + [127]))


def encode_name(text):
    """The bytes of a name written in code page 437."""
    out = bytearray()
    for character in text:
        if character in PICTOGRAPHS:
            out.append(PICTOGRAPHS[character])
            continue
        try:
            out += character.encode("cp437")
        except UnicodeEncodeError:
            raise RosterError(f"name: {character!r} (U+{ord(character):04X}) is not in code page 437;"
                              " give the bytes with name_hex") from None
    return bytes(out)


def _byte(value, what):
    if not isinstance(value, int) or not 0 <= value <= 255:
        raise RosterError(f"{what} must be a byte 0 to 255, not {value!r}")
    return value


def _int16(value, what):
    if not isinstance(value, int) or not -32768 <= value <= 32767:
        raise RosterError(f"{what} must be a signed 16-bit integer, not {value!r}")
    return value


def _byte_list(values, count, what):
    if not isinstance(values, list) or len(values) != count:
        raise RosterError(f"{what} must be a list of {count} bytes")
    return [_byte(v, what) for v in values]


def _hex_bytes(text, what):
    try:
        return bytes.fromhex(text)
    except (TypeError, ValueError):
        raise RosterError(f"{what} is not a hex string: {text!r}") from None


def build_record(rank=0, missions=0, kills=0, name=b"", armour=0,
                 base=(0,) * 7, increase=(0,) * 7, bravery=(0, 0), filler=b"\0" * FILLER_LENGTH):
    """The 68 bytes of one record; `name` and `filler` are bytes."""
    if len(name) > NAME_LENGTH:
        raise RosterError(f"name of {len(name)} bytes is longer than {NAME_LENGTH}")
    if len(filler) != FILLER_LENGTH:
        raise RosterError(f"filler must be {FILLER_LENGTH} bytes, not {len(filler)}")
    record = bytearray(RECORD_SIZE)
    struct.pack_into("<h", record, 0, rank)
    struct.pack_into("<h", record, 8, missions)
    struct.pack_into("<h", record, 10, kills)
    record[NAME_OFFSET:NAME_OFFSET + len(name)] = name
    record[BASE_OFFSET:BASE_OFFSET + 7] = bytes(base)
    record[INCREASE_OFFSET:INCREASE_OFFSET + 7] = bytes(increase)
    record[BRAVERY_BASE_OFFSET] = bravery[0]
    record[ARMOUR_OFFSET] = armour
    record[BRAVERY_INCREASE_OFFSET] = bravery[1]
    at = 0
    for offset, length in FILLER_STRETCHES:
        record[offset:offset + length] = filler[at:at + length]
        at += length
    return bytes(record)


KNOWN_KEYS = {"rank", "missions", "kills", "name", "name_hex", "armour", "base",
              "increase", "bravery", "filler", "cut"}


def record_from_description(entry):
    if not isinstance(entry, dict):
        raise RosterError("expected an object")
    unknown = set(entry) - KNOWN_KEYS
    if unknown:
        raise RosterError(f"unknown keys {sorted(unknown)}")
    if "name" in entry and "name_hex" in entry:
        raise RosterError("give name or name_hex, not both")
    if "name_hex" in entry:
        name = _hex_bytes(entry["name_hex"], "name_hex")
    else:
        name = entry.get("name", "")
        if not isinstance(name, str):
            raise RosterError("name must be a string")
        name = encode_name(name)
    filler = entry.get("filler", 0)
    if isinstance(filler, int):
        filler = bytes([_byte(filler, "filler")]) * FILLER_LENGTH
    else:
        filler = _hex_bytes(filler, "filler")
    record = build_record(
        rank=_int16(entry.get("rank", 0), "rank"),
        missions=_int16(entry.get("missions", 0), "missions"),
        kills=_int16(entry.get("kills", 0), "kills"),
        name=name,
        armour=_byte(entry.get("armour", 0), "armour"),
        base=_byte_list(entry.get("base", [0] * 7), 7, "base"),
        increase=_byte_list(entry.get("increase", [0] * 7), 7, "increase"),
        bravery=_byte_list(entry.get("bravery", [0, 0]), 2, "bravery"),
        filler=filler)
    cut = entry.get("cut", RECORD_SIZE)
    if not isinstance(cut, int) or not 0 <= cut <= RECORD_SIZE:
        raise RosterError(f"cut must be 0 to {RECORD_SIZE}")
    return record[:cut]


def roster_from_description(entries):
    if not isinstance(entries, list):
        raise RosterError("the description must be a JSON list of records")
    records = []
    for i, entry in enumerate(entries):
        try:
            records.append(record_from_description(entry))
        except RosterError as e:
            raise RosterError(f"record {i}: {e}") from None
    for i, record in enumerate(records[:-1]):
        if len(record) != RECORD_SIZE:
            raise RosterError(f"record {i}: only the last record may be cut")
    return b"".join(records)


class SplitMix64:
    """Small, fixed generator so that a seed means the same roster everywhere."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFFFFFFFFFF

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & 0xFFFFFFFFFFFFFFFF
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & 0xFFFFFFFFFFFFFFFF
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & 0xFFFFFFFFFFFFFFFF
        return z ^ (z >> 31)

    def below(self, n):
        return self.next() % n

    def byte(self):
        return self.next() & 0xFF

    def int16(self):
        return (self.next() & 0xFFFF) - 0x8000


NAME_LETTERS = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz '-."


def random_record(rng):
    pick = rng.below(12)
    if pick < 2:
        rank = -1
    elif pick < 10:
        rank = rng.below(4)
    else:
        rank = rng.int16()  # mostly unknown codes
    length = NAME_LENGTH if rng.below(8) == 0 else 1 + rng.below(NAME_LENGTH)
    name = bytearray(NAME_LETTERS[rng.below(len(NAME_LETTERS))] for _ in range(length))
    if rng.below(16) == 0:
        # Any non-zero byte, control bytes and bytes above 127 included.
        name[rng.below(length)] = 1 + rng.below(255)
    if length < NAME_LENGTH and rng.below(4) == 0:
        # Bytes after the terminating 0 are not part of the name.
        name.append(0)
        name.extend(1 + rng.below(255) for _ in range(NAME_LENGTH - len(name)))
    armour = (0, 0, 1, 1, 1, 2, 255, rng.byte())[rng.below(8)]
    stat_top = 256 if rng.below(10) == 0 else 80
    base = [rng.below(stat_top) for _ in range(7)]
    increase = [rng.below(stat_top) for _ in range(7)]
    bravery = [rng.below(12), rng.below(12)] if rng.below(10) else [rng.byte(), rng.byte()]
    filler = bytes(rng.byte() for _ in range(FILLER_LENGTH))
    missions = rng.below(100) if rng.below(10) else rng.int16()
    kills = rng.below(300) if rng.below(10) else rng.int16()
    return build_record(rank=rank, missions=missions, kills=kills, name=bytes(name),
                        armour=armour, base=base, increase=increase, bravery=bravery,
                        filler=filler)


def random_roster(count, seed, tail=0):
    rng = SplitMix64(seed)
    out = bytearray()
    for _ in range(count):
        out += random_record(rng)
    if tail:
        out += random_record(rng)[:tail]
    return bytes(out)


def main(argv=None):
    parser = argparse.ArgumentParser(description="Write soldier.dat files for musters.")
    parser.add_argument("-o", "--output", help="file to write (default: standard output)")
    modes = parser.add_subparsers(dest="mode", required=True)
    describe = modes.add_parser("describe", help="records from a JSON description")
    describe.add_argument("description", help="JSON file, or - for standard input")
    rand = modes.add_parser("random", help="N deterministic pseudo-random records")
    rand.add_argument("count", type=int)
    rand.add_argument("--seed", type=int, default=1)
    rand.add_argument("--tail", type=int, default=0,
                      help="append the first K bytes (0 to 67) of one more record")
    # Let -o stand after the mode as well as before it.
    for sub in (describe, rand):
        sub.add_argument("-o", "--output", dest="sub_output", help=argparse.SUPPRESS)
    args = parser.parse_args(argv)
    output = args.sub_output or args.output

    try:
        if args.mode == "describe":
            if args.description == "-":
                entries = json.load(sys.stdin)
            else:
                with open(args.description, encoding="utf-8") as f:
                    entries = json.load(f)
            data = roster_from_description(entries)
        else:
            if args.count < 0:
                raise RosterError("count must be 0 or more")
            if not 0 <= args.tail < RECORD_SIZE:
                raise RosterError(f"--tail must be 0 to {RECORD_SIZE - 1}")
            data = random_roster(args.count, args.seed, args.tail)
    except (RosterError, json.JSONDecodeError, UnicodeDecodeError) as e:
        print(f"make_roster: {e}", file=sys.stderr)
        return 2
    except OSError as e:
        print(f"make_roster: cannot read {e.filename or args.description}: {e.strerror}", file=sys.stderr)
        return 2

    try:
        if output:
            with open(output, "wb") as f:
                f.write(data)
        else:
            sys.stdout.buffer.write(data)
            sys.stdout.buffer.flush()
    except OSError as e:
        print(f"make_roster: cannot write {output or 'standard output'}: {e.strerror or e}",
              file=sys.stderr)
        if not output:
            # Nothing more can reach standard output; keep Python quiet at exit.
            sys.stdout = None
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

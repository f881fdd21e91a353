/* What a user could write instead of musters: the same three outputs, in
 * plain C, straight through, with no failure handling at all. It makes the
 * same system calls as musters (one pread per record, 512-byte blocks for
 * each file, each file emptied at its first block, the listing in 8 KiB
 * blocks) so that a comparison of the two measures only the formatting.
 * Run it in the directory of a soldier.dat; soldier.txt and soldier.cdf must
 * exist. */
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#define RECORD_SIZE 68
#define NAME_LENGTH 26

struct out {
  int fd;
  int truncate_pending;
  size_t used;
  size_t size;
  char buf[8192];
};

static void flush(struct out *o) {
  if (o->truncate_pending) {
    o->truncate_pending = 0;
    ftruncate(o->fd, 0);
  }
  if (o->used > 0) write(o->fd, o->buf, o->used);
  o->used = 0;
}

/* A full block goes out when the next byte comes, as in musters. */
static void put(struct out *o, const char *p, size_t n) {
  while (n > 0) {
    size_t room, k;
    if (o->used == o->size) flush(o);
    room = o->size - o->used;
    k = n < room ? n : room;
    memcpy(o->buf + o->used, p, k);
    o->used += k;
    p += k;
    n -= k;
  }
}

#define PUTS(o, s) put((o), (s), sizeof(s) - 1)

/* Decimal digits of v, with a blank in front of a value of 0 or more when
 * signed is set; a minus sign in front of a negative one always. */
static size_t number(char *to, int v, int with_blank) {
  char digits[8];
  size_t n = 0, length = 0;
  unsigned magnitude = v < 0 ? (unsigned)-v : (unsigned)v;
  do {
    digits[n++] = (char)('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (v < 0)
    to[length++] = '-';
  else if (with_blank)
    to[length++] = ' ';
  while (n > 0) to[length++] = digits[--n];
  return length;
}

static void put_number(struct out *o, int v, int with_blank) {
  char text[8];
  put(o, text, number(text, v, with_blank));
}

static int int16_at(const unsigned char *r, int at) { return (short)(r[at] | (r[at + 1] << 8)); }

static const char *rank_text(int rank) {
  switch (rank) {
    case -1: return "Dead";
    case 0: return "Rookie";
    case 1: return "Squaddie";
    case 2: return "Sergeant";
    case 3: return "Captain";
    default: return "Unknown";
  }
}

static const char *armour_text(int armour) {
  return armour == 0 ? "None" : armour == 1 ? "Personal Armour" : "Unknown";
}

struct stat_line {
  const char *label;
  int base, increase;
};

/* Record offsets of base and increase, in the order of the report; bravery
 * (offset -1) is computed differently. */
static const struct stat_line stats[8] = {
    {"Time Units:        ", 42, 53}, {"Stamina   :        ", 44, 55},
    {"Health    :        ", 43, 54}, {"Bravery   :        ", -1, -1},
    {"Reactions:         ", 45, 56}, {"Firing Accuracy:   ", 47, 58},
    {"Throwing Accuracy: ", 48, 59}, {"Strength:          ", 46, 57},
};

static int stat_value(const unsigned char *r, int i) {
  if (stats[i].base < 0) return (11 - r[52] - r[63]) * 10;
  return r[stats[i].base] + r[stats[i].increase];
}

int main(void) {
  static struct out report = {-1, 1, 0, 512, {0}};
  static struct out export_ = {-1, 1, 0, 512, {0}};
  static struct out listing = {1, 0, 0, 8192, {0}};
  unsigned char r[RECORD_SIZE];
  char name[NAME_LENGTH];
  long position = 0;
  int at_end = 0, i;
  int roster = open("soldier.dat", O_RDWR | O_CLOEXEC | O_NOCTTY);
  report.fd = open("soldier.txt", O_WRONLY | O_CLOEXEC | O_NOCTTY);
  export_.fd = open("soldier.cdf", O_WRONLY | O_CLOEXEC | O_NOCTTY);

  PUTS(&export_,
       "Name, Rank, Missions, Kills, Armour, TimeUnits, Stamina, Health, Bravery, Reactions, "
       "Firing Accuracy, Throwing Accuracy, Strength\r\n");
  while (!at_end) {
    ssize_t got = pread(roster, r, RECORD_SIZE, position);
    const char *rank;
    int rank_code;
    size_t start = 0, k;
    if (got < 0) got = 0;
    position += got;
    at_end = got < RECORD_SIZE;
    memset(r + got, 0, (size_t)(RECORD_SIZE - got));
    if (r[16] == 0) break;
    memset(name, ' ', NAME_LENGTH);
    for (k = 0; k < NAME_LENGTH && r[16 + k] != 0; ++k) name[k] = (char)r[16 + k];
    rank_code = int16_at(r, 0);
    rank = rank_text(rank_code);

    put(&listing, rank, strlen(rank));
    PUTS(&listing, "\r\n");
    /* A CR or LF inside a name is a line end of its own in the listing. */
    for (k = 0; k < NAME_LENGTH; ++k) {
      if (name[k] == '\r' || name[k] == '\n') {
        put(&listing, name + start, k - start);
        PUTS(&listing, "\r\n");
        start = k + 1;
      }
    }
    put(&listing, name + start, NAME_LENGTH - start);
    PUTS(&listing, "\r\n\r\n");
    if (rank_code == -1) continue;

    PUTS(&report, "Name: ");
    put(&report, name, NAME_LENGTH);
    PUTS(&report, "\r\nRank: ");
    put(&report, rank, strlen(rank));
    PUTS(&report, " (");
    put_number(&report, rank_code, 0);
    PUTS(&report, ")\r\nMissions: ");
    put_number(&report, int16_at(r, 8), 0);
    PUTS(&report, "\r\nKills: ");
    put_number(&report, int16_at(r, 10), 0);
    PUTS(&report, "\r\nArmour: ");
    put(&report, armour_text(r[62]), strlen(armour_text(r[62])));
    PUTS(&report, "\r\n___________________________________________________\r\n");
    for (i = 0; i < 8; ++i) {
      put(&report, stats[i].label, strlen(stats[i].label));
      put_number(&report, stat_value(r, i), 1);
      PUTS(&report, "\r\n");
    }
    PUTS(&report, "\r\n\r\n");

    /* Inside the quotes a double quote is written twice. */
    PUTS(&export_, "\"");
    start = 0;
    for (k = 0; k < NAME_LENGTH; ++k) {
      if (name[k] == '"') {
        put(&export_, name + start, k + 1 - start);
        PUTS(&export_, "\"");
        start = k + 1;
      }
    }
    put(&export_, name + start, NAME_LENGTH - start);
    PUTS(&export_, "\",");
    put_number(&export_, rank_code, 0);
    PUTS(&export_, ",");
    put_number(&export_, int16_at(r, 8), 0);
    PUTS(&export_, ",");
    put_number(&export_, int16_at(r, 10), 0);
    PUTS(&export_, ",\"");
    put(&export_, armour_text(r[62]), strlen(armour_text(r[62])));
    for (i = 0; i < 8; ++i) {
      PUTS(&export_, "\",\"");
      put_number(&export_, stat_value(r, i), 1);
    }
    PUTS(&export_, "\"\r\n");
  }

  close(roster);
  flush(&report);
  close(report.fd);
  flush(&export_);
  close(export_.fd);
  flush(&listing);
  return 0;
}

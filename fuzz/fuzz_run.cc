// A whole run on the in-memory system with any bytes as soldier.dat: the
// outputs must be the independent rendering of exactly the records that the
// stop rule admits, the run must end normally, and soldier.dat must be left
// as it was.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "check.h"
#include "roster/roster_converter.h"
#include "support/fake_env.h"
#include "support/soldier_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string roster(data, data + size);
  musters::testing::FakeEnv env;
  env.put_file("soldier.dat", roster);

  const int status = musters::run_musters(env);

  const musters::testing::ModelOutputs want = musters::testing::model_run(roster);
  FUZZ_CHECK(status == 0);
  FUZZ_CHECK_BYTES(env.file("soldier.dat"), roster);
  FUZZ_CHECK_BYTES(env.file("soldier.txt"), want.report);
  FUZZ_CHECK_BYTES(env.file("soldier.cdf"), want.exported);
  FUZZ_CHECK_BYTES(env.standard_output, want.listing);
  // One read of 68 bytes per record looked at, in file order, up to the one
  // that ends the roster; after that only larger looks at the rest of the
  // file, from where the last left off, up to its end and not past it (a
  // roster ended by its last record gets one look that finds nothing).
  const auto file_size = static_cast<std::int64_t>(size);
  std::int64_t next = 0;
  int records = 0;
  int looks = 0;
  for (const musters::testing::FakeEnv::Call& call : env.call_log()) {
    if (call.operation != musters::platform::Operation::Read) continue;
    FUZZ_CHECK(call.position == next);
    if (records < want.records_read) {
      FUZZ_CHECK(call.length == 68);
      ++records;
      next += 68;
    } else {
      FUZZ_CHECK(call.length > 68);
      FUZZ_CHECK(next <= file_size);
      ++looks;
      next = std::min(file_size, next + static_cast<std::int64_t>(call.length));
    }
  }
  FUZZ_CHECK(records == want.records_read);
  FUZZ_CHECK(looks == 0 || next == file_size);
  FUZZ_CHECK(env.calls(musters::platform::Operation::Write, "soldier.dat") == 0);
  FUZZ_CHECK(env.open_handles() == 0);
  return 0;
}

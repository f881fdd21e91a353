// A whole run on the in-memory system with any bytes as soldier.dat: the
// outputs must be the independent rendering of exactly the records that the
// stop rule admits, the run must end normally, and soldier.dat must be left
// as it was.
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
  // One read per record looked at: none after the one that ends the roster.
  FUZZ_CHECK(env.calls(musters::platform::Operation::Read) == want.records_read);
  FUZZ_CHECK(env.calls(musters::platform::Operation::Write, "soldier.dat") == 0);
  FUZZ_CHECK(env.open_handles() == 0);
  return 0;
}

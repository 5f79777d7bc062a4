// Any file: zm-info answers with a report whose JSON is valid, and it calls
// a version 3 film loadable exactly when the viewer's loader takes it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "fuzz/fuzz_machine.h"
#include "programs/inspect/inspect_film.h"
#include "programs/inspect/reports.h"
#include "viewer/anim/loader.h"

namespace {

// What the loader itself would refuse; a chain is the player's business.
bool loader_refuses(const inspect::FilmReport& r) {
  for (const inspect::Problem& p : r.problems) {
    if (p.stage == inspect::Stage::LOADER && p.code != "chain_missing") return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  boot_fuzz_machine(data, size);
  const inspect::FilmReport r = inspect::inspect_film(fuzz_file_path());
  if (!nlohmann::json::accept(inspect::json_report({r}))) std::abort();
  if (inspect::text_report(r).empty()) std::abort();
  if (r.version == 3) {
    const LoadStatus status = load_animation(FUZZ_FILE_NAME);
    // A film too large for this machine's memory is the one difference.
    if (status == LOAD_OK && loader_refuses(r)) std::abort();
    if (status != LOAD_OK && status != LOAD_NO_MEMORY && !loader_refuses(r)) std::abort();
    release_animation();
  }
  return 0;
}

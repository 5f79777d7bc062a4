#include <memory>

#include "platform/host/backend.h"

namespace {
// Shows nothing and takes no input: tests, benchmarks and exports.
class NoneBackend final : public DisplayBackend {
 public:
  void pump() override {}
  bool interactive() const override { return false; }
  void shutdown() override {}
};
}  // namespace

std::unique_ptr<DisplayBackend> make_none_backend() { return std::make_unique<NoneBackend>(); }

/*
 * Supplies the fallbacks for an exchange's optional sinks, so link code can report without testing
 * for null.
 */
#include "moravel/link/exchange_context.h"

#include <utility>

namespace moravel {
namespace {

class DiscardingProgress final : public ProgressSink {
 public:
  void ReportProgress(const TransferProgress&) override {}
  void ClearProgress() override {}
};

}  // namespace

ProgressSink& ExchangeContext::Progress() const {
  static DiscardingProgress discard;
  return progress != nullptr ? *progress : discard;
}

DiagnosticSink& ExchangeContext::Diagnostics() const {
  // Looked up at each call, so a default set later also reaches contexts that name no sink.
  return diagnostics != nullptr ? *diagnostics : DefaultDiagnosticSink();
}

ExchangeContext ContextFor(std::string address) {
  ExchangeContext context;
  context.address = std::move(address);
  return context;
}

}  // namespace moravel

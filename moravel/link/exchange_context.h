// What one exchange with a device is given explicitly: its target, where its
// progress and diagnostic lines go, and the token that can cancel it. Every
// operation of the device link takes an ExchangeContext (the forms that take
// an address text build one of their own), so exchanges share nothing
// process-wide: each names its own device.
//
// The context only refers to the sinks and the token: the caller keeps them
// alive until the operation returns. One context may serve several
// exchanges one after another (a download after an upload), and several
// threads may read one context at once when its sinks are thread-safe.
#pragma once

#include <string>

#include "moravel/link/cancel_token.h"
#include "moravel/link/diagnostic_sink.h"
#include "moravel/link/exchange_limits.h"
#include "moravel/link/progress_sink.h"

namespace moravel {

// What a transfer had done when it ended, beside its code.
// - whole: a sending operation (PutFile, UploadConfiguration,
//   UpgradePackage, UpgradeImage) handed every byte of the file to the
//   connection. A cancel that comes after the last byte went out (a package
//   waiting for its answer) left the device with the whole file, which it
//   may already be installing: the caller must not report that like a
//   transfer cut off.
// - headerArrived: GetFile's file_header arrived, so its content began to
//   move and its progress figure is the caller's to blank.
struct TransferRecord {
  bool whole = false;
  bool headerArrived = false;
};

// Returned by the operations whose exchange ended because its token was
// cancelled (PutFile has kPutFileCancelled, GetFile kGetFileCancelled, which
// is this value; CTcpLink itself returns kLinkCancelled). It never appears
// without a cancelled token; SetSpeakerMode passes the device's value through,
// so a device answering -10 looks the same: callers that cancel test the token.
inline constexpr int kExchangeCancelled = -10;

struct ExchangeContext {
  // The device's dotted IPv4 text in 8-bit characters (inet_addr rules).
  std::string address;
  ProgressSink* progress = nullptr;        // null: progress is not shown
  DiagnosticSink* diagnostics = nullptr;   // null: DefaultDiagnosticSink()
  const CancelToken* cancel = nullptr;     // null: the exchange runs to its end
  ExchangeLimits limits;                   // the reply wait and the minimum rate

  ProgressSink& Progress() const;
  DiagnosticSink& Diagnostics() const;
  bool Cancelled() const { return cancel != nullptr && cancel->IsCancelled(); }

  // null: not recorded. Set by the transfers only.
  TransferRecord* record = nullptr;
  void RecordWholeDelivery() const {
    if (record != nullptr) record->whole = true;
  }
  void RecordHeaderArrived() const {
    if (record != nullptr) record->headerArrived = true;
  }
};

// A context for address with the default diagnostics and no progress.
ExchangeContext ContextFor(std::string address);

}  // namespace moravel

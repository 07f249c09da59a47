#pragma once
// The page bridge: one message {method, params} from a page, exactly one
// answer back (the promise resolves with a JSON value or rejects with one
// message text).
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace sornel::shell {

class Shell;
class Window;

// Holds the page's pending promise until it is settled. Settling twice is
// ignored; dropping it unsettled rejects, so no call is left hanging.
class BridgeReply {
 public:
  BridgeReply(WebKitScriptMessageReply* reply, JSCContext* context);
  ~BridgeReply();
  BridgeReply(const BridgeReply&) = delete;
  BridgeReply& operator=(const BridgeReply&) = delete;

  void resolve(const nlohmann::ordered_json& value);
  // A text as the page's string, without a trip through JSON.
  void resolve_text(const std::string& text);
  // {text, more}: one piece of a long text, as above.
  void resolve_piece(const std::string& text, bool more);
  void reject(const std::string& message);
  void settle(const Result<nlohmann::ordered_json>& result);

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  bool settled_ = false;
};

using ReplyPtr = std::shared_ptr<BridgeReply>;

// Main thread, from the window's script message handler.
void handle_bridge_message(Shell& shell, Window& window, JSCValue* message, WebKitScriptMessageReply* reply);

}  // namespace sornel::shell

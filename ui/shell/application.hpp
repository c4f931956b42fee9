#pragma once
// Start-up of the program: the channel key, the channel script, the link
// opener, the command handler, the settings built on a start-up thread, the
// GTK application with its one window, and the event loop.
#include <functional>

#include "ui/shell/channel.hpp"

namespace quorel {

class WebShell;

struct ApplicationOptions {
  CommandHandler handler;  // the program's command handler
  // Called once the window exists (test programs use it to drive the page).
  std::function<void(WebShell&)> on_window;
};

inline constexpr int kStartupFailureStatus = 101;

// Runs the program until its window closes; returns 0 then, or 101 after a
// message on standard error when start-up fails. Never returns early while
// tasks run: the caller ends the process without waiting for them.
int run_application(ApplicationOptions options);

}  // namespace quorel

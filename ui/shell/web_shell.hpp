#pragma once
// The window `main` with its web view: the web context with its persistent
// storage, the private page scheme serving the embedded files, the channel
// scheme and the script-message fallback carrying the page's calls, and the
// scripts injected into the program's own page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/core/result.hpp"
#include "ui/shell/application_settings.hpp"
#include "ui/shell/channel.hpp"
#include "ui/shell/link_opener.hpp"

namespace quorel {

struct ShellOptions {
  std::string channel_key;
  std::string channel_script;  // built from the key
  const ApplicationSettings* settings = nullptr;
  CommandHandler handler;
  LinkLauncher launch_link;  // empty: the desktop's default handler
  WarningSink warn;          // empty: standard error
  // Where the web view keeps its local storage and cache between runs.
  std::filesystem::path data_dir;
  std::filesystem::path cache_dir;
  std::vector<std::string> languages;     // empty: the platform's default
  GtkApplication* application = nullptr;  // owner of the window, when there is one
  // Consulted for each request of the channel scheme; true makes that send
  // fail at the transport (lets tests see the fallback interface take over).
  std::function<bool()> fail_channel_send;
};

class WebShell {
 public:
  // Creates the window and starts loading the page.
  static Result<std::unique_ptr<WebShell>> create(ShellOptions options);
  ~WebShell();
  WebShell(const WebShell&) = delete;
  WebShell& operator=(const WebShell&) = delete;

  GtkWindow* window() const;
  WebKitWebView* view() const;
  const std::string& key() const;

  struct State;

 private:
  explicit WebShell(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// Opens an address with the desktop's default handler.
Result<void> launch_with_desktop(const std::string& url);

}  // namespace quorel

#pragma once
// PageHarness: the real shell (the program's own WebShell, settings, channel
// script and command table) in a real web view, showing the embedded page,
// for tests that drive the page as a user would. Needs a display: ctest runs
// under xvfb-run (scripts/test).
//
//   #include "tests/page/support/page_harness.hpp"
//   using quorel::testing::PageHarness;
//
//   TEST(Frame, FooterShowsTheVersion) {
//     PageHarness page;                                  // page loaded, scripts run
//     ASSERT_TRUE(page.wait_until("byId('sidebar-version').textContent === 'v2.3.5'"));
//     EXPECT_EQ(page.text("#sidebar-version").value(), "v2.3.5");
//     ASSERT_TRUE(page.click("[data-page='logs']"));
//     EXPECT_EQ(page.evaluate("location.href").value(), "\"quorel://localhost/index.html\"");
//   }
//
// Construction (PageOptions, all optional):
//   root       a TempRoot that outlives the harness; files written there before
//              construction are what the commands see (HostPaths::under(root)).
//              Without one the harness makes its own (page.root()).
//   configure  adjusts the CommandContext before the page loads (clock, paths).
//   handler    replaces the command table: gets every CommandRequest the channel
//              accepts and returns true when it knew the name. Use
//              page.dispatch(request) inside it to fall back to the real table.
//   languages  the web view's preferred languages ("fr-CA", "de-DE", ...).
//   data_dir   where the web view keeps local storage; pass the same directory
//              to two harnesses (one after the other) to see what persists.
//              Default: a directory under the root.
//   fail_channel_send  consulted for every request of the channel scheme; true
//              makes that send fail at the transport (the fallback path).
//   wait_for_page  false: return as soon as the window exists.
//
// Driving the page (every call runs the main loop until it has its answer;
// timeouts are generous bounds against hanging, never assertions of speed):
//   evaluate(expression)   the expression's value as compact JSON text
//                          ("undefined" when undefined); a promise is awaited.
//                          Fails with the exception's text, or when the promise
//                          rejects (the rejection's text), or on time-out.
//   run(statements)        the same for a function body ("... return x;").
//   evaluate_json(expr)    evaluate(), parsed (Json; discarded on failure).
//   invoke(name, args)     window.__QUOREL__.invoke(name, args) awaited: the
//                          answer's JSON text, or failure with the rejection
//                          text exactly as the page received it. `args` is a
//                          JS expression ("{count: 5}"), empty for none.
//   wait_until(condition)  true once the JS condition is truthy (polled);
//                          false after `timeout`.
//   click(selector)        element.click() on the first match; fails if none.
//   text(selector)         the first match's innerText (what a user sees).
//   pump(duration)         runs the main loop for that long (lets late replies land).
//
// Observing the native side:
//   handled()      names of every request that reached the command handler (the
//                  page's own start-up calls included: get_agent_version, ...).
//   handled(name)  how many of them had that name.
//   warnings()     the lines the shell wrote for dropped calls (also on stderr).
//   opened_links() addresses the link opener accepted (never handed to a desktop).
//   key()          this run's channel key.  shell() / view() / window().
//   context()      the CommandContext the commands run with.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/json.hpp"
#include "common/core/result.hpp"
#include "tests/support/temp_root.hpp"
#include "ui/commands/command_context.hpp"
#include "ui/shell/application_settings.hpp"
#include "ui/shell/web_shell.hpp"

namespace quorel::testing {

using namespace std::chrono_literals;

struct PageOptions {
  const TempRoot* root = nullptr;
  std::function<void(CommandContext&)> configure;
  CommandHandler handler;
  std::vector<std::string> languages;
  std::filesystem::path data_dir;
  std::function<bool()> fail_channel_send;
  bool wait_for_page = true;
};

class PageHarness {
 public:
  explicit PageHarness(PageOptions options = {});
  ~PageHarness();
  PageHarness(const PageHarness&) = delete;
  PageHarness& operator=(const PageHarness&) = delete;

  static constexpr std::chrono::milliseconds kTimeout = 60s;

  Result<std::string> evaluate(std::string_view expression, std::chrono::milliseconds timeout = kTimeout);
  Result<std::string> run(std::string_view statements, std::chrono::milliseconds timeout = kTimeout);
  Json evaluate_json(std::string_view expression, std::chrono::milliseconds timeout = kTimeout);
  Result<std::string> invoke(std::string_view name, std::string_view args = {},
                             std::chrono::milliseconds timeout = kTimeout);
  bool wait_until(std::string_view condition, std::chrono::milliseconds timeout = kTimeout);
  Result<void> click(std::string_view selector);
  Result<std::string> text(std::string_view selector);
  void pump(std::chrono::milliseconds duration);

  // The real command table with this harness's context.
  bool dispatch(CommandRequest request);

  std::vector<std::string> handled() const;
  size_t handled(std::string_view name) const;
  std::vector<std::string> warnings() const;
  std::vector<std::string> opened_links() const;
  const std::string& key() const;
  WebShell& shell() { return *shell_; }
  WebKitWebView* view() const { return shell_->view(); }
  GtkWindow* window() const { return shell_->window(); }
  const TempRoot& root() const { return *root_; }
  const CommandContext& context() const { return *context_; }

 private:
  struct Shared;
  std::unique_ptr<TempRoot> own_root_;
  const TempRoot* root_ = nullptr;
  // Never freed: a task still running when the test ends may use it.
  const CommandContext* context_ = nullptr;
  ApplicationSettings settings_;
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<WebShell> shell_;
};

// The JS string literal of a text ("a'b" -> "\"a'b\"").
std::string js_string(std::string_view text);

}  // namespace quorel::testing

/*
 * Runs a real shell and web view on a test root and drives the page from C++, turning the main
 * loop until each asynchronous answer arrives. Scripts go through run, on which evaluate,
 * evaluate_json, invoke, wait_until, click and text build; the finish callback and the waiting
 * caller share a Pending record. Requests from the page are recorded by name, then passed to the
 * supplied handler or to dispatch. The shell's callbacks write to lists in Shared under its mutex,
 * and the observers return copies taken under the same mutex.
 */
#include "tests/page/support/page_harness.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "ui/commands/command_table.hpp"
#include "ui/shell/invoke_key.hpp"
#include "ui/shell/page_scripts.hpp"

namespace quorel::testing {

// The shell's callbacks hold this through their own shared_ptr, so the lists stay valid for a
// callback that runs while or after the harness is torn down.
struct PageHarness::Shared {
  mutable std::mutex mutex;
  std::vector<std::string> handled;
  std::vector<std::string> warnings;
  std::vector<std::string> opened;
};

namespace {

// The static runs GTK initialisation once per process and remembers a failure, so each later
// harness throws as well.
void ensure_display() {
  static const bool ready = gtk_init_check(nullptr, nullptr);
  if (!ready) throw std::runtime_error("no display: run the page tests under xvfb-run");
}

// One asynchronous JavaScript call, run to its end on the main loop.
struct Pending {
  // Set last in on_finished, after result holds the final text or error.
  bool done = false;
  Result<std::string> result = fail("not finished");
};

// Owns data, a heap-allocated shared_ptr. That extra reference keeps the Pending record alive when
// run has already timed out and returned.
void on_finished(GObject* source, GAsyncResult* res, gpointer data) {
  auto* pending = static_cast<std::shared_ptr<Pending>*>(data);
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error);
  // A null value means the script threw, its promise rejected or the call itself failed; the
  // GError then carries the text.
  if (value == nullptr) {
    (*pending)->result = fail(error ? error->message : "JavaScript failed");
    if (error) g_error_free(error);
  } else {
    char* text = jsc_value_to_string(value);
    (*pending)->result = std::string(text ? text : "");
    g_free(text);
    g_object_unref(value);
  }
  (*pending)->done = true;
  // Frees only the holder; the record lives on while run still has its copy.
  delete pending;
}

// Runs the main loop until `done` or the deadline.
template <class Done>
bool iterate_until(Done done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The blocking iteration below returns only when some source is ready. This timer wakes it every
  // 20 ms, so the deadline and a time-based done() are checked even on an idle loop.
  guint tick = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool ok = true;
  // done() is tested before the deadline, so a condition that already holds succeeds even with a
  // timeout of zero.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ok = false;
      break;
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return ok;
}

}  // namespace

std::string js_string(std::string_view text) { return to_compact(Json(std::string(text))); }

PageHarness::PageHarness(PageOptions options) : shared_(std::make_shared<Shared>()) {
  ensure_display();
  if (options.root == nullptr) {
    own_root_ = std::make_unique<TempRoot>();
    root_ = own_root_.get();
  } else {
    root_ = options.root;
  }
  auto* context = new CommandContext();
  context->paths = root_->host();
  // Runs after the host paths are set, so it can override them, and before the shell exists, so
  // the page's first calls see the result.
  if (options.configure) options.configure(*context);
  context_ = context;
  settings_ = build_application_context();

  auto key = make_invoke_key();
  if (!key) throw std::runtime_error(key.error());

  ShellOptions shell;
  shell.channel_key = *key;
  shell.channel_script = build_channel_script(*key, "linux");
  shell.settings = &settings_;
  CommandHandler inner = options.handler;
  if (!inner) inner = [this](CommandRequest request) { return dispatch(std::move(request)); };
  // The name is copied before the request is moved on. The lock ends before inner runs, so a
  // handler may call handled() without locking the same mutex twice.
  shell.handler = [shared = shared_, inner = std::move(inner)](CommandRequest request) {
    {
      std::lock_guard lock(shared->mutex);
      shared->handled.push_back(request.name);
    }
    return inner(std::move(request));
  };
  shell.warn = [shared = shared_](std::string_view line) {
    // The precision passes the length because a string_view need not end in a null byte.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    std::lock_guard lock(shared->mutex);
    shared->warnings.emplace_back(line);
  };
  // Links are never handed to the desktop from a test.
  shell.launch_link = [shared = shared_](const std::string& url) -> Result<void> {
    std::lock_guard lock(shared->mutex);
    shared->opened.push_back(url);
    return {};
  };
  shell.data_dir =
      options.data_dir.empty() ? root_->path() / "home/.local/share/quorel-edr-gui" : options.data_dir;
  shell.cache_dir = root_->path() / "home/.cache/quorel-edr-gui";
  shell.languages = options.languages;
  shell.fail_channel_send = options.fail_channel_send;

  auto created = WebShell::create(std::move(shell));
  if (!created) throw std::runtime_error(created.error());
  shell_ = std::move(*created);

  // A view that has not begun loading also reports "not loading", so the URI must be set too. Only
  // then is script used to check that the document is complete and the channel object exists.
  if (options.wait_for_page) {
    const bool loaded = iterate_until(
        [this] { return !webkit_web_view_is_loading(view()) && webkit_web_view_get_uri(view()) != nullptr; },
        kTimeout);
    if (!loaded || !wait_until("document.readyState === 'complete' && !!window.__QUOREL__")) {
      throw std::runtime_error("the page did not load");
    }
  }
}

PageHarness::~PageHarness() {
  // The shell goes first, while the other members still exist; pump needs only the main loop, not
  // the view.
  shell_.reset();
  // Let the web view finish its own teardown before the next test starts.
  pump(50ms);
}

bool PageHarness::dispatch(CommandRequest request) {
  return command_dispatcher(std::move(request), *context_);
}

Result<std::string> PageHarness::run(std::string_view statements, std::chrono::milliseconds timeout) {
  // The async wrapper lets the statements use both return and await, and the newline after them
  // ends a trailing line comment. JSON.stringify gives no text for undefined, hence the separate
  // word: "return 'a';" yields "a" with its quotes, no return yields undefined without quotes.
  const std::string body = "const __value = await (async () => {\n" + std::string(statements) +
                           "\n})();\nreturn __value === undefined ? 'undefined' : JSON.stringify(__value);";
  auto pending = std::make_shared<Pending>();
  webkit_web_view_call_async_javascript_function(view(), body.c_str(), static_cast<gssize>(body.size()),
                                                 nullptr, nullptr, nullptr, nullptr, on_finished,
                                                 new std::shared_ptr<Pending>(pending));
  // A time-out does not cancel the script; its late answer lands in the Pending record and is
  // dropped.
  if (!iterate_until([&] { return pending->done; }, timeout)) {
    return fail("timed out after " + std::to_string(timeout.count()) + " ms");
  }
  return pending->result;
}

Result<std::string> PageHarness::evaluate(std::string_view expression, std::chrono::milliseconds timeout) {
  return run("return (" + std::string(expression) + "\n);", timeout);
}

Json PageHarness::evaluate_json(std::string_view expression, std::chrono::milliseconds timeout) {
  auto text = evaluate(expression, timeout);
  // The bare word undefined is not JSON, so it takes the same discarded result as a failed call.
  if (!text || *text == "undefined") return Json(Json::value_t::discarded);
  return Json::parse(*text, nullptr, false);
}

Result<std::string> PageHarness::invoke(std::string_view name, std::string_view args,
                                        std::chrono::milliseconds timeout) {
  // Both outcomes are wrapped in an object, {ok: ...} or {err: ...}. An undefined answer becomes
  // null, since JSON would otherwise drop the ok key.
  const std::string call = "window.__QUOREL__.invoke(" + js_string(name) +
                           (args.empty() ? std::string() : ", " + std::string(args)) + ")";
  // The rejection text is handed back as a value so that it arrives unchanged.
  auto settled =
      evaluate_json(call + ".then((v) => ({ok: v === undefined ? null : v}), (e) => ({err: e}))", timeout);
  if (!settled.is_object()) return fail("the call did not settle");
  if (settled.contains("err")) {
    const Json& e = settled["err"];
    return fail(e.is_string() ? e.get<std::string>() : to_compact(e));
  }
  return to_compact(settled["ok"]);
}

bool PageHarness::wait_until(std::string_view condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const std::string check = "!!(" + std::string(condition) + ")";
  for (;;) {
    // One deadline covers all polls: each evaluation gets only the time that is left, so a slow
    // one cannot stretch the total.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) return false;
    auto value = evaluate(check, left);
    // A script error counts as "not yet", so a condition may name things the page has still to
    // define.
    if (value && *value == "true") return true;
    pump(20ms);
  }
}

Result<void> PageHarness::click(std::string_view selector) {
  auto clicked = run("const el = document.querySelector(" + js_string(selector) +
                     ");\nif (!el) return false;\nel.click();\nreturn true;");
  if (!clicked) return std::move(clicked).take_error();
  if (*clicked != "true") return fail("no element matches " + std::string(selector));
  return {};
}

Result<std::string> PageHarness::text(std::string_view selector) {
  auto value = evaluate_json("(() => { const el = document.querySelector(" + js_string(selector) +
                             "); return el ? el.innerText : null; })()");
  // No match comes back as null, which is not a string; an element with empty text still succeeds.
  if (!value.is_string()) return fail("no element matches " + std::string(selector));
  return value.get<std::string>();
}

void PageHarness::pump(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  // The condition itself ends the wait; the extra second keeps the deadline from coming first.
  iterate_until([&] { return std::chrono::steady_clock::now() >= end; }, duration + 1s);
}

std::vector<std::string> PageHarness::handled() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->handled;
}

size_t PageHarness::handled(std::string_view name) const {
  std::lock_guard lock(shared_->mutex);
  return static_cast<size_t>(std::count(shared_->handled.begin(), shared_->handled.end(), name));
}

std::vector<std::string> PageHarness::warnings() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->warnings;
}

std::vector<std::string> PageHarness::opened_links() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->opened;
}

const std::string& PageHarness::key() const { return shell_->key(); }

}  // namespace quorel::testing

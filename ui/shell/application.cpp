#include "ui/shell/application.hpp"

#include <gtk/gtk.h>
#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "ui/shell/application_settings.hpp"
#include "ui/shell/invoke_key.hpp"
#include "ui/shell/owned.hpp"
#include "ui/shell/page_scripts.hpp"
#include "ui/shell/web_shell.hpp"

namespace quorel {
namespace {

constexpr size_t kStartupStack = size_t{8} << 20;

int startup_failure(const std::string& why) {
  std::fprintf(stderr, "quorel-edr-gui: start-up failed: %s\n", why.c_str());
  return kStartupFailureStatus;
}

// Builds the settings on a thread of its own with an 8 MiB stack and waits.
Result<ApplicationSettings> settings_on_startup_thread() {
  struct Job {
    std::optional<ApplicationSettings> settings;
  } job;
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return fail(std::strerror(rc));
  int rc = pthread_attr_setstacksize(&attr, kStartupStack);
  pthread_t thread{};
  if (rc == 0) {
    rc = pthread_create(
        &thread, &attr,
        [](void* data) -> void* {
          static_cast<Job*>(data)->settings = build_application_context();
          return nullptr;
        },
        &job);
  }
  pthread_attr_destroy(&attr);
  if (rc != 0) return fail(std::string("cannot start the start-up thread: ") + std::strerror(rc));
  if (int j = pthread_join(thread, nullptr); j != 0) return fail(std::strerror(j));
  if (!job.settings) return fail("the application settings could not be built");
  return std::move(*job.settings);
}

struct Running {
  ShellOptions shell;
  std::function<void(WebShell&)> on_window;
  std::unique_ptr<WebShell> web;
  std::string failure;
};

void on_activate(GtkApplication* app, gpointer data) {
  auto& r = *static_cast<Running*>(data);
  if (r.web) return;  // one window only
  r.shell.application = app;
  auto created = WebShell::create(r.shell);
  if (!created) {
    r.failure = created.error();
    g_application_quit(G_APPLICATION(app));
    return;
  }
  r.web = std::move(*created);
  if (r.on_window) r.on_window(*r.web);
}

}  // namespace

int run_application(ApplicationOptions options) {
  // 1. The channel key.
  auto key = make_invoke_key();
  if (!key) return startup_failure(key.error());
  // 2. The channel script with the key, the system's name and nothing else.
  Running r;
  r.shell.channel_key = *key;
  r.shell.channel_script = build_channel_script(*key, "linux");
  // 3. The link opener: the desktop's default handler behind the pattern check.
  r.shell.launch_link = launch_with_desktop;
  // 4. The command handler.
  r.shell.handler = std::move(options.handler);
  r.on_window = std::move(options.on_window);
  // 5. The settings, on the start-up thread.
  auto settings = settings_on_startup_thread();
  if (!settings) return startup_failure(settings.error());
  const ApplicationSettings app_settings = std::move(*settings);
  r.shell.settings = &app_settings;
  // Local storage persists under the program's own name.
  const char* name = g_get_prgname();
  r.shell.data_dir = std::filesystem::path(g_get_user_data_dir()) / (name ? name : "quorel-edr-gui");
  r.shell.cache_dir = std::filesystem::path(g_get_user_cache_dir()) / (name ? name : "quorel-edr-gui");

  // 6. The application, without an identifier, and its one window.
  if (!gtk_init_check(nullptr, nullptr)) return startup_failure("cannot open the display");
  const Owned<GtkApplication> app(gtk_application_new(nullptr, G_APPLICATION_DEFAULT_FLAGS));
  if (!app) return startup_failure("cannot create the application");
  g_signal_connect(app.get(), "activate", G_CALLBACK(on_activate), &r);
  // 7. The event loop, until the window has closed. No arguments of our own.
  const int status = g_application_run(G_APPLICATION(app.get()), 0, nullptr);
  if (!r.failure.empty()) return startup_failure(r.failure);
  // The window is gone; the process ends without tearing anything down, so
  // running tasks and the web view's processes need no waiting for.
  return status == 0 ? 0 : startup_failure("the application ended with status " + std::to_string(status));
}

}  // namespace quorel

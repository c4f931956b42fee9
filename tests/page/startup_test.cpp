// The program's start-up and end: its one window, its exit statuses, and
// the local storage that outlives a run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <thread>

#include "tests/page/support/page_harness.hpp"
#include "tests/page/support/x_window_icon.hpp"
#include "ui/commands/task_runtime.hpp"
#include "ui/shell/application.hpp"

extern char** environ;

namespace quorel::testing {
namespace {

TEST(Startup, OneCentredWindowWithTitleSizeAndIcon) {
  PageHarness page;
  GtkWindow* window = page.window();
  EXPECT_STREQ(gtk_window_get_title(window), "Quorel EDR Agent");
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  EXPECT_EQ(width, 1100);
  EXPECT_EQ(height, 750);
  GtkWindowPosition position = GTK_WIN_POS_NONE;
  g_object_get(window, "window-position", &position, nullptr);
  EXPECT_EQ(position, GTK_WIN_POS_CENTER);
  EXPECT_TRUE(gtk_window_get_resizable(window));
  EXPECT_TRUE(gtk_window_get_decorated(window));
  EXPECT_TRUE(gtk_window_get_deletable(window));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window)));
  EXPECT_EQ(page.evaluate("location.href").value(), "\"quorel://localhost/index.html\"");
  EXPECT_EQ(page.evaluate("document.title").value(), "\"Quorel EDR Agent\"");
}

TEST(Startup, TheWindowCarriesItsIconOnTheXServer) {
  PageHarness page;
  // GTK holds the 512 picture and its smaller copies.
  std::vector<int> sizes;
  std::map<int, GdkPixbuf*> by_size;
  GList* list = gtk_window_get_icon_list(page.window());
  for (GList* l = list; l != nullptr; l = l->next) {
    auto* pixbuf = GDK_PIXBUF(l->data);
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf));
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf));
    sizes.push_back(gdk_pixbuf_get_width(pixbuf));
    by_size[sizes.back()] = pixbuf;
  }
  g_list_free(list);
  EXPECT_EQ(sizes, (std::vector<int>{256, 128, 64, 48, 32, 16, 512}));

  // The X property holds every copy that fits its size limit, pixel for pixel.
  const auto icons = x_window_icons(page.window());
  std::vector<long> x_sizes;
  for (const auto& icon : icons) {
    x_sizes.push_back(icon.width);
    EXPECT_EQ(icon.height, icon.width);
    ASSERT_TRUE(by_size.count(int(icon.width))) << icon.width;
    EXPECT_TRUE(icon.argb == argb_pixels(by_size[int(icon.width)])) << icon.width;
  }
  EXPECT_EQ(x_sizes, (std::vector<long>{256, 128, 64, 48, 32, 16}));
  // Not a blank square: the 16 one still shows the picture.
  ASSERT_FALSE(icons.empty());
  EXPECT_TRUE(std::any_of(icons.back().argb.begin(), icons.back().argb.end(),
                          [](unsigned long p) { return (p >> 24) > 0x80; }));
}

// True once some file of `dir` holds `value` as the web view stores it (UTF-16).
bool stored_on_disk(const std::filesystem::path& dir, std::string_view value) {
  std::string utf16;
  for (char c : value) utf16 += std::string{c, '\0'};
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec) && TempRoot::read(it->path()).find(utf16) != std::string::npos) return true;
  }
  return false;
}

TEST(Startup, LocalStorageIsKeptBetweenRuns) {
  TempRoot root;
  PageOptions options;
  options.root = &root;
  options.data_dir = root.path() / "data";
  {
    PageHarness first(options);
    ASSERT_TRUE(first.run("localStorage.setItem('quorel.probe', 'kept-between-runs'); return true;"));
    // The web view writes its storage out a little later, on its own.
    for (int i = 0; i < 600 && !stored_on_disk(options.data_dir, "kept-between-runs"); ++i) first.pump(100ms);
  }
  PageHarness second(options);
  EXPECT_EQ(second.evaluate("localStorage.getItem('quorel.probe')").value(), "\"kept-between-runs\"");
}

// Runs the program with `environment` added; its exit status and standard
// error. `until` (optional) is polled while it runs; when it holds, or after
// `limit`, the program is stopped with SIGTERM.
struct Outcome {
  int status = -1;  // the exit status; -1 when stopped by a signal
  std::string error;
};

Outcome run_program(const std::vector<std::string>& environment, const std::function<bool()>& until = {},
                    std::chrono::seconds limit = std::chrono::seconds(60)) {
  TempRoot scratch;
  const auto stderr_file = scratch.path() / "stderr";
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    bool replaced = false;
    for (const auto& mine : environment) {
      if (entry.substr(0, entry.find('=') + 1) == mine.substr(0, mine.find('=') + 1)) replaced = true;
    }
    if (!replaced) env.push_back(entry);
  }
  for (const auto& mine : environment) {
    if (!mine.ends_with("=")) env.push_back(mine);  // "NAME=" removes NAME
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  char program[] = QUOREL_GUI_PROGRAM;
  char* argv[] = {program, nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return {};

  const auto deadline = std::chrono::steady_clock::now() + limit;
  int wstatus = 0;
  for (;;) {
    if (waitpid(pid, &wstatus, WNOHANG) == pid) break;
    if ((until && until()) || std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGTERM);
      waitpid(pid, &wstatus, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Outcome out;
  out.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  out.error = TempRoot::read(stderr_file);
  return out;
}

TEST(Startup, WithoutDisplayTheProgramEndsWith101AndAMessage) {
  TempRoot home;
  const auto out = run_program({"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_DATA_HOME=" + home.path().string()});
  EXPECT_EQ(out.status, 101);
  EXPECT_NE(out.error.find("quorel-edr-gui: start-up failed"), std::string::npos) << out.error;
  // No window, and nothing written.
  EXPECT_FALSE(std::filesystem::exists(home.path() / "quorel-edr-gui"));
}

TEST(Startup, TheProgramKeepsThePagesStorageUnderItsOwnName) {
  TempRoot home;
  const auto store = home.path() / "data/quorel-edr-gui";
  const auto out = run_program({"XDG_DATA_HOME=" + (home.path() / "data").string(),
                                "XDG_CACHE_HOME=" + (home.path() / "cache").string()},
                               [&] { return std::filesystem::exists(store / "localstorage"); });
  EXPECT_TRUE(std::filesystem::exists(store / "localstorage")) << out.error;
}

// In this process: the program's own start-up, with a command that starts a
// task which never ends, and a page that asks to close its window.
TEST(Startup, ClosingTheWindowEndsTheRunWithZeroWhileATaskRuns) {
  TempRoot home;
  setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home.path() / "cache").c_str(), 1);
  // Never freed: the task still waits on it when the test ends.
  static auto* never = new std::promise<void>();
  static std::atomic<bool> task_started{false};
  ApplicationOptions options;
  options.handler = [](CommandRequest request) {
    if (request.name != "block") return false;
    task_runtime().spawn([reply = request.reply] {
      task_started = true;
      never->get_future().wait();
      reply->resolve(Json(nullptr));
    });
    return true;
  };
  options.on_window = [](WebShell& shell) {
    g_signal_connect(
        shell.view(), "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer) {
          if (event != WEBKIT_LOAD_FINISHED) return;
          const char* script =
              "window.__QUOREL__.invoke('block');"
              "setTimeout(() => window.close(), 300);";
          webkit_web_view_evaluate_javascript(view, script, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
        }),
        nullptr);
  };
  EXPECT_EQ(run_application(std::move(options)), 0);
  EXPECT_TRUE(task_started.load());
}

}  // namespace
}  // namespace quorel::testing

// One measured run of the console's start-up, or of a bare WebKitGTK window
// for comparison; bench/startup.sh runs both side by side and compares.
//
//   startup_bench shell   the program's own start-up (run_application, the
//                         command table), calls: get_agent_version
//   startup_bench bare    a GTK window with one web view loading the same page
//                         files from memory through a private scheme, calls:
//                         an echo over a second private scheme (POST, same headers)
//   startup_bench shell_recent_logs ROOT
//                         the program's start-up with ROOT as the host's root,
//                         calls: get_recent_logs with count 2000, each answer parsed
//   startup_bench bare_answer FILE
//                         the bare window, calls: the echo answering FILE's bytes
//                         (a get_recent_logs answer), each answer parsed
//
// Prints one line of JSON: the time from process start to the page's
// DOMContentLoaded (ms), the UI process's resident memory once the page has
// loaded (KiB), and the time of 1000 sequential calls (ms).
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "ui/commands/command_context.hpp"
#include "ui/commands/command_table.hpp"
#include "ui/shell/application.hpp"
#include "ui/shell/asset_resolver.hpp"
#include "ui/shell/content_type.hpp"
#include "ui/shell/web_shell.hpp"

namespace {

int g_calls = 1000;

// The process's start as wall-clock milliseconds: now, less the time since
// the kernel started it (from /proc/self/stat, in clock ticks since boot).
double process_start_epoch_ms() {
  std::ifstream in("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22; ++i) fields >> field;  // field 22: starttime
  const double start_s = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
  timespec boot{}, real{};
  clock_gettime(CLOCK_BOOTTIME, &boot);
  clock_gettime(CLOCK_REALTIME, &real);
  const double since_start_ms = (boot.tv_sec + boot.tv_nsec / 1e9 - start_s) * 1000.0;
  return real.tv_sec * 1000.0 + real.tv_nsec / 1e6 - since_start_ms;
}

long rss_kib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

struct Run {
  bool bare = false;
  bool recent_logs = false;  // the calls ask for 2000 log entries
  std::string answer;        // what the bare echo answers (its request's body when empty)
  double start_epoch_ms = 0;
  double dcl_ms = -1;
  long rss = -1;
  double calls_ms = -1;
  GtkWidget* window = nullptr;
  bool measuring = false;
};

Run g_run;

const char* kShellLoop =
    "const t0 = performance.now();"
    "for (let i = 0; i < count; i++) await window.__QUOREL__.invoke('get_agent_version');"
    "return performance.now() - t0;";

const char* kShellRecentLogsLoop =
    "const t0 = performance.now();"
    "for (let i = 0; i < count; i++) {"
    "  const entries = await window.__QUOREL__.invoke('get_recent_logs', {count: 2000});"
    "  if (!Array.isArray(entries)) throw new Error('no entries');"
    "}"
    "return performance.now() - t0;";

const char* kBareLoop =
    "const t0 = performance.now();"
    "for (let i = 0; i < count; i++) {"
    "  const r = await fetch('bench-echo://localhost/get_agent_version', {method: 'POST', body: '{}',"
    "    headers: {'Content-Type': 'application/json', 'Quorel-Invoke-Key': 'k', 'Quorel-Callback': '1',"
    "              'Quorel-Error': '2'}});"
    "  JSON.parse(await r.text());"
    "}"
    "return performance.now() - t0;";

double js_number(WebKitWebView* view, GAsyncResult* result, bool async_function) {
  GError* error = nullptr;
  JSCValue* value = async_function
                        ? webkit_web_view_call_async_javascript_function_finish(view, result, &error)
                        : webkit_web_view_evaluate_javascript_finish(view, result, &error);
  if (value == nullptr) {
    std::fprintf(stderr, "startup_bench: %s\n", error ? error->message : "script failed");
    if (error) g_error_free(error);
    return -1;
  }
  const double n = jsc_value_to_double(value);
  g_object_unref(value);
  return n;
}

void finish() {
  std::printf(
      "{\"mode\":\"%s\",\"dom_content_loaded_ms\":%.1f,\"rss_kib\":%ld,\"calls\":%d,\"calls_ms\":%.1f}\n",
      g_run.bare ? "bare" : "shell", g_run.dcl_ms, g_run.rss, g_calls, g_run.calls_ms);
  std::fflush(stdout);
  gtk_widget_destroy(g_run.window);
}

void on_calls_done(GObject* source, GAsyncResult* result, gpointer) {
  g_run.calls_ms = js_number(WEBKIT_WEB_VIEW(source), result, true);
  finish();
}

void start_calls(WebKitWebView* view);

void on_dcl_time(GObject* source, GAsyncResult* result, gpointer) {
  auto* view = WEBKIT_WEB_VIEW(source);
  const double dcl_epoch = js_number(view, result, false);
  g_run.dcl_ms = dcl_epoch - g_run.start_epoch_ms;
  g_run.rss = rss_kib();
  // The calls start a second later, once the page's own start-up calls (the
  // dashboard asks systemctl on the main thread) are over.
  g_timeout_add(
      1000,
      [](gpointer data) -> gboolean {
        start_calls(WEBKIT_WEB_VIEW(data));
        return G_SOURCE_REMOVE;
      },
      view);
}

void start_calls(WebKitWebView* view) {
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert(&args, "count", "i", g_calls);
  const char* loop = g_run.bare ? kBareLoop : g_run.recent_logs ? kShellRecentLogsLoop : kShellLoop;
  webkit_web_view_call_async_javascript_function(view, loop, -1, g_variant_dict_end(&args), nullptr, nullptr,
                                                 nullptr, on_calls_done, nullptr);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED || g_run.measuring) return;
  g_run.measuring = true;
  const char* dcl =
      "performance.timeOrigin + performance.getEntriesByType('navigation')[0].domContentLoadedEventStart";
  webkit_web_view_evaluate_javascript(view, dcl, -1, nullptr, nullptr, nullptr, on_dcl_time, nullptr);
}

// --- the bare window ---------------------------------------------------------

void finish_request(WebKitURISchemeRequest* request, const std::string& type, std::string body) {
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "bench://localhost");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void on_page(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto found = quorel::resolve_asset(path ? path : "");
  std::string type(quorel::content_type_for(found->key, found->bytes));
  finish_request(request, type, std::move(found->bytes));
}

void on_echo(WebKitURISchemeRequest* request, gpointer) {
  std::string body;
  if (GInputStream* in = webkit_uri_scheme_request_get_http_body(request)) {
    char buffer[4096];
    gssize n;
    while ((n = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr)) > 0) body.append(buffer, n);
    g_object_unref(in);
  }
  if (!g_run.answer.empty()) body = g_run.answer;
  finish_request(request, "application/json", body.empty() ? "null" : body);
}

int run_bare() {
  gtk_init(nullptr, nullptr);
  char dir[] = "/tmp/startup-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", dir, "base-cache-directory", dir, nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bench");
  webkit_security_manager_register_uri_scheme_as_secure(security, "bench-echo");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bench-echo");
  webkit_web_context_register_uri_scheme(context, "bench", on_page, nullptr, nullptr);
  webkit_web_context_register_uri_scheme(context, "bench-echo", on_echo, nullptr, nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  g_run.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(g_run.window), 1100, 750);
  gtk_container_add(GTK_CONTAINER(g_run.window), GTK_WIDGET(view));
  g_signal_connect(g_run.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  gtk_widget_show_all(g_run.window);
  webkit_web_view_load_uri(view, "bench://localhost/index.html");
  gtk_main();
  std::filesystem::remove_all(dir);
  return 0;
}

// --- the console's own start-up -------------------------------------------------

int run_shell(const char* root) {
  g_set_prgname("quorel-edr-gui-bench");
  static quorel::CommandContext context;
  if (root != nullptr) context.paths = quorel::HostPaths::under(root);
  quorel::ApplicationOptions options;
  options.handler = [](quorel::CommandRequest request) {
    return quorel::command_dispatcher(std::move(request), context);
  };
  options.on_window = [](quorel::WebShell& shell) {
    g_run.window = GTK_WIDGET(shell.window());
    g_signal_connect(shell.view(), "load-changed", G_CALLBACK(on_load_changed), nullptr);
  };
  return quorel::run_application(std::move(options));
}

}  // namespace

int main(int argc, char** argv) {
  g_run.start_epoch_ms = process_start_epoch_ms();
  const std::string mode = argc > 1 ? argv[1] : "shell";
  g_run.bare = mode == "bare" || mode == "bare_answer";
  g_run.recent_logs = mode == "shell_recent_logs";
  if ((mode == "bare_answer" || g_run.recent_logs) && argc < 3) return 2;
  if (mode == "bare_answer" || g_run.recent_logs) g_calls = 50;
  if (mode == "bare_answer") {
    std::ifstream in(argv[2], std::ios::binary);
    g_run.answer.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const int status = g_run.bare ? run_bare() : run_shell(g_run.recent_logs ? argv[2] : nullptr);
  std::fflush(stdout);
  _exit(status);
}

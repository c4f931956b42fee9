#include "ui/shell/web_shell.hpp"

#include <cstdio>

#include "ui/shell/asset_resolver.hpp"
#include "ui/shell/channel_protocol.hpp"
#include "ui/shell/scheme_reply.hpp"

namespace quorel {

struct WebShell::State {
  ShellOptions options;
  std::unique_ptr<Channel> channel;
  WebKitWebsiteDataManager* data_manager = nullptr;
  WebKitWebContext* context = nullptr;
  WebKitUserContentManager* content = nullptr;
  WebKitWebView* view = nullptr;  // owned by the window
  GtkWidget* window = nullptr;
  // Calls dropped for a wrong key: held unanswered so the caller's promise stays pending.
  std::vector<GObject*> parked;
  std::vector<WebKitScriptMessageReply*> parked_messages;

  ~State() {
    for (GObject* o : parked) g_object_unref(o);
    for (auto* r : parked_messages) webkit_script_message_reply_unref(r);
  }
};

namespace {

using StatePtr = std::shared_ptr<WebShell::State>;

// User data for GLib callbacks: keeps the state alive while WebKit may call.
gpointer hold(const StatePtr& state) { return new StatePtr(state); }
void release(gpointer data) { delete static_cast<StatePtr*>(data); }
WebShell::State& state_of(gpointer data) { return **static_cast<StatePtr*>(data); }

std::string header(SoupMessageHeaders* headers, const char* name) {
  if (headers == nullptr) return {};
  const char* v = soup_message_headers_get_one(headers, name);
  return v ? v : "";
}

std::optional<std::string> optional_header(SoupMessageHeaders* headers, std::string_view name) {
  if (headers == nullptr) return std::nullopt;
  const char* v = soup_message_headers_get_one(headers, std::string(name).c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

// Reads at most kMaxArgumentsBytes; `too_large` when there was more.
std::string read_body(WebKitURISchemeRequest* request, bool& too_large) {
  std::string body;
  too_large = false;
  GInputStream* in = webkit_uri_scheme_request_get_http_body(request);
  if (in == nullptr) return body;
  char buffer[65536];
  for (;;) {
    const gssize n = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr);
    if (n <= 0) break;
    if (body.size() + static_cast<size_t>(n) > kMaxArgumentsBytes) {
      too_large = true;
      body.clear();
      break;
    }
    body.append(buffer, static_cast<size_t>(n));
  }
  g_object_unref(in);
  return body;
}

// The origin (scheme and host) of the page the view shows now.
std::string view_origin(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  if (uri == nullptr) return {};
  const std::string_view u(uri);
  const auto scheme_end = u.find("://");
  if (scheme_end == std::string_view::npos) return {};
  const auto host_end = u.find('/', scheme_end + 3);
  return std::string(u.substr(0, host_end));
}

void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  const AssetTable& table = *state_of(data).options.settings->assets;
  const char* path = webkit_uri_scheme_request_get_path(request);
  AssetAnswer answer = answer_asset_request(table, path ? path : "");
  finish_scheme_request(request, answer.status, answer.content_type, std::move(answer.body),
                        answer.allow_origin);
}

void on_channel_request(WebKitURISchemeRequest* request, gpointer data) {
  WebShell::State& s = state_of(data);
  if (s.options.fail_channel_send && s.options.fail_channel_send()) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "channel send failed");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  ChannelCall call;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  call.method = method ? method : "GET";
  // A request from any other web view, or with no Origin, is not our page's.
  if (webkit_uri_scheme_request_get_web_view(request) == s.view) call.origin = header(headers, "Origin");
  const char* path = webkit_uri_scheme_request_get_path(request);
  call.command = command_from_path(path ? path : "");
  call.key = optional_header(headers, kKeyHeader);
  call.resolve_id = optional_header(headers, kResolveHeader);
  call.reject_id = optional_header(headers, kRejectHeader);
  const char* type = headers ? soup_message_headers_get_content_type(headers, nullptr) : nullptr;
  call.bytes_payload = type != nullptr && g_ascii_strcasecmp(type, "application/octet-stream") == 0;
  if (call.method == "POST") call.body = read_body(request, call.body_too_large);

  auto reply = std::make_shared<SchemeResponder>(request);
  switch (s.channel->handle(std::move(call), reply)) {
    case ChannelAnswer::forbidden:
      finish_scheme_request(request, 403, "text/plain", {}, {});
      break;
    case ChannelAnswer::preflight:
      finish_scheme_request(request, 200, "text/plain", {}, kPageOrigin);
      break;
    case ChannelAnswer::method_not_allowed:
      finish_scheme_request(request, 405, "text/plain", std::string(kMethodNotAllowedText), kPageOrigin);
      break;
    case ChannelAnswer::dropped:
      s.parked.push_back(G_OBJECT(g_object_ref(request)));
      break;
    case ChannelAnswer::accepted:
      break;
  }
}

gboolean on_channel_message(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* message_reply, gpointer data) {
  WebShell::State& s = state_of(data);
  ChannelCall call;
  call.origin = view_origin(s.view);
  Json message;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    message = Json::parse(text, nullptr, false);
    g_free(text);
  }
  if (!message.is_object()) {
    webkit_script_message_reply_return_error_message(message_reply, "malformed channel message");
    return TRUE;
  }
  const auto text_member = [&](const char* name) -> std::optional<std::string> {
    const auto it = message.find(name);
    if (it == message.end()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_unsigned()) return std::to_string(it->get<uint64_t>());
    return std::nullopt;
  };
  call.command = text_member("cmd").value_or("");
  call.key = text_member("key");
  call.resolve_id = text_member("callback");
  call.reject_id = text_member("error");
  call.bytes_payload = text_member("contentType").value_or("") == "application/octet-stream";
  std::string payload = text_member("payload").value_or("");
  if (call.bytes_payload) {
    gsize size = 0;
    guchar* bytes = g_base64_decode(payload.c_str(), &size);
    payload.assign(reinterpret_cast<const char*>(bytes), size);
    g_free(bytes);
  }
  call.body_too_large = payload.size() > kMaxArgumentsBytes;
  if (!call.body_too_large) call.body = std::move(payload);

  auto reply = std::make_shared<MessageResponder>(message_reply, jsc_value_get_context(value));
  switch (s.channel->handle(std::move(call), reply)) {
    case ChannelAnswer::dropped:
      s.parked_messages.push_back(webkit_script_message_reply_ref(message_reply));
      break;
    case ChannelAnswer::accepted:
      break;
    default:
      webkit_script_message_reply_return_error_message(message_reply, "refused");
      break;
  }
  return TRUE;
}

gboolean on_view_close(WebKitWebView*, gpointer window) {
  // The page asked to close its window (window.close()): the program does it.
  gtk_widget_destroy(GTK_WIDGET(window));
  return TRUE;
}

void add_page_script(WebKitUserContentManager* content, const std::string& source) {
  // Only the program's own page gets the scripts, and with them the key.
  static const char* const allow[] = {"quorel://localhost/*", nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

Result<void> launch_with_desktop(const std::string& url) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    std::string text = error ? error->message : "cannot open " + url;
    if (error) g_error_free(error);
    return fail(text);
  }
  return {};
}

Result<std::unique_ptr<WebShell>> WebShell::create(ShellOptions options) {
  if (options.settings == nullptr || options.settings->windows.empty() ||
      options.settings->assets == nullptr) {
    return fail("the application settings name no window");
  }
  auto s = std::make_shared<State>();
  s->options = std::move(options);
  ShellOptions& o = s->options;
  if (!o.launch_link) o.launch_link = launch_with_desktop;
  if (!o.warn)
    o.warn = [](std::string_view line) { std::fprintf(stderr, "%.*s\n", int(line.size()), line.data()); };
  s->channel = std::make_unique<Channel>(o.channel_key, o.handler, o.warn);
  s->channel->add_builtin(std::string(kOpenLinkOperation),
                          [launch = o.launch_link](const Args& args) { return open_link(args, launch); });

  const WindowSettings& w = o.settings->windows.front();

  s->data_manager = webkit_website_data_manager_new("base-data-directory", o.data_dir.c_str(),
                                                    "base-cache-directory", o.cache_dir.c_str(), nullptr);
  s->context = webkit_web_context_new_with_website_data_manager(s->data_manager);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(s->context);
  const std::string page_scheme(kPageScheme), channel_scheme(kChannelScheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, page_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_secure(security, channel_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, channel_scheme.c_str());
  webkit_web_context_register_uri_scheme(s->context, page_scheme.c_str(), on_asset_request, hold(s), release);
  webkit_web_context_register_uri_scheme(s->context, channel_scheme.c_str(), on_channel_request, hold(s),
                                         release);
  if (!o.languages.empty()) {
    std::vector<const char*> langs;
    for (const auto& l : o.languages) langs.push_back(l.c_str());
    langs.push_back(nullptr);
    webkit_web_context_set_preferred_languages(s->context, langs.data());
  }

  s->content = webkit_user_content_manager_new();
  add_page_script(s->content, o.channel_script);
  if (o.settings->global_script_object) {
    for (const auto& script : o.settings->page_scripts) add_page_script(s->content, script);
  }
  const std::string handler_name(kMessageHandler);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(
          s->content, handler_name.c_str(), nullptr)) {
    return fail("cannot register the channel's message interface");
  }
  g_signal_connect_data(
      s->content, ("script-message-with-reply-received::" + handler_name).c_str(),
      G_CALLBACK(on_channel_message), hold(s), [](gpointer d, GClosure*) { release(d); }, GConnectFlags(0));

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, w.javascript);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  s->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", s->context,
                                         "user-content-manager", s->content, "settings", settings, nullptr));
  g_object_unref(settings);

  s->window = o.application ? gtk_application_window_new(o.application) : gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(s->window);
  gtk_widget_set_name(s->window, w.label.c_str());
  gtk_window_set_role(window, w.label.c_str());
  gtk_window_set_title(window, w.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(w.width), static_cast<int>(w.height));
  if (w.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window, w.resizable);
  gtk_window_set_decorated(window, w.decorated);
  gtk_window_set_deletable(window, w.closable);
  gtk_window_set_keep_above(window, w.always_on_top);
  gtk_window_set_keep_below(window, w.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window, w.skip_taskbar);
  gtk_window_set_accept_focus(window, w.focusable);
  gtk_window_set_focus_on_map(window, w.focused);
  const auto& icon = o.settings->window_icon;
  if (!icon.empty()) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
        const_cast<guchar*>(icon.data()), GDK_COLORSPACE_RGB, TRUE, 8, o.settings->window_icon_width,
        o.settings->window_icon_height, o.settings->window_icon_width * 4, nullptr, nullptr);
    gtk_window_set_icon(window, pixbuf);
    g_object_unref(pixbuf);
  }
  gtk_container_add(GTK_CONTAINER(s->window), GTK_WIDGET(s->view));
  g_signal_connect(s->view, "close", G_CALLBACK(on_view_close), s->window);
  // Held by the shell too, so that window() stays valid until the shell goes.
  g_object_ref(s->window);
  if (w.visible) gtk_widget_show_all(s->window);
  if (w.maximized) gtk_window_maximize(window);
  if (w.fullscreen) gtk_window_fullscreen(window);

  const std::string url = std::string(kPageOrigin) + "/" + w.page;
  webkit_web_view_load_uri(s->view, url.c_str());
  return std::unique_ptr<WebShell>(new WebShell(std::move(s)));
}

WebShell::~WebShell() {
  if (state_->window != nullptr) {
    gtk_widget_destroy(state_->window);
    g_object_unref(state_->window);
  }
  if (state_->content) g_object_unref(state_->content);
  if (state_->context) g_object_unref(state_->context);
  if (state_->data_manager) g_object_unref(state_->data_manager);
}

GtkWindow* WebShell::window() const { return GTK_WINDOW(state_->window); }
WebKitWebView* WebShell::view() const { return state_->view; }
const std::string& WebShell::key() const { return state_->channel->key(); }

}  // namespace quorel

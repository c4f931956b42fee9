/*
 * Builds the window and its web view and connects them to the assets and the command channel. Page
 * files arrive through on_asset_request; commands arrive through on_channel_request or, as the
 * fallback, on_channel_message. Both command handlers turn their input into a ChannelCall, give it
 * to the same Channel with a responder for their transport, and act on the returned ChannelAnswer.
 * The callbacks share the State through weak pointers and lock it for the length of a call.
 * WebShell::create registers schemes, scripts and the message handler before it loads the page,
 * which needs them from its first request.
 */
#include "ui/shell/web_shell.hpp"

#include <cstdio>

#include "ui/shell/asset_resolver.hpp"
#include "ui/shell/channel_protocol.hpp"
#include "ui/shell/owned.hpp"
#include "ui/shell/scheme_reply.hpp"

namespace quorel {

namespace {

// The window is destroyed (it owns the web view) before its own reference goes.
void destroy_window(GtkWidget* window) {
  gtk_widget_destroy(window);
  g_object_unref(window);
}

}  // namespace

// Members go in reverse order: the window first, then what its view used.
struct WebShell::State {
  // Declared first and so destroyed last: the settings and callbacks in it outlast the window, the
  // context and the channel.
  ShellOptions options;
  std::unique_ptr<Channel> channel;
  // Calls dropped for a wrong key: held unanswered so the caller's promise stays pending.
  std::vector<Owned<WebKitURISchemeRequest>> parked;
  // The same parking for calls that came as script messages.
  std::vector<OwnedScriptReply> parked_messages;
  Owned<WebKitWebsiteDataManager> data_manager;
  Owned<WebKitWebContext> context;
  Owned<WebKitUserContentManager> content;
  // Declared after the context and the content manager, so the window goes while both are still
  // held.
  OwnedWith<GtkWidget, &destroy_window> window;
  WebKitWebView* view = nullptr;  // owned by the window
};

namespace {

using StatePtr = std::shared_ptr<WebShell::State>;
using StateRef = std::weak_ptr<WebShell::State>;

// User data for GLib callbacks. Weak: the context and the content manager
// that hold it belong to the state, so a strong reference would keep the
// state (and with it them) alive for ever.
gpointer hold(const StatePtr& state) { return new StateRef(state); }
// The destroy function paired with hold: GLib calls it when a registration or signal connection
// ends, and it frees just the weak pointer.
void release(gpointer data) { delete static_cast<StateRef*>(data); }
// Null as soon as the last strong reference is gone, so a callback that fires while the members
// are being destroyed does not touch them. Otherwise the result keeps the state alive until the
// callback returns.
StatePtr state_of(gpointer data) { return static_cast<StateRef*>(data)->lock(); }

// A request that arrives while the shell is being taken down.
void refuse_late_request(WebKitURISchemeRequest* request) {
  OwnedError error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CLOSED, "the window is closing"));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

// An absent header and an empty one both give an empty string; where the difference matters,
// optional_header is used.
std::string header(SoupMessageHeaders* headers, const char* name) {
  if (headers == nullptr) return {};
  const char* v = soup_message_headers_get_one(headers, name);
  return v ? v : "";
}

// The name is copied into a std::string because libsoup needs a terminating zero, which a
// string_view does not promise.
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
  // The call hands over a reference, which is released here; it gives null for a request without a
  // body.
  const Owned<GInputStream> in(webkit_uri_scheme_request_get_http_body(request));
  if (!in) return body;
  char buffer[65536];
  for (;;) {
    const gssize n = g_input_stream_read(in.get(), buffer, sizeof buffer, nullptr, nullptr);
    if (n <= 0) break;
    // Tested before appending, so the body never grows past the limit; a body of exactly the limit
    // is accepted.
    if (body.size() + static_cast<size_t>(n) > kMaxArgumentsBytes) {
      too_large = true;
      // A body over the limit is reported by the flag alone, with no partial text that could pass
      // for a whole one.
      body.clear();
      break;
    }
    body.append(buffer, static_cast<size_t>(n));
  }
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

// Answers from the asset table in memory, within the call. The table pointer can be used unchecked
// because create refuses settings without assets.
void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  const StatePtr s = state_of(data);
  if (!s) return refuse_late_request(request);
  const AssetTable& table = *s->options.settings->assets;
  const char* path = webkit_uri_scheme_request_get_path(request);
  AssetAnswer answer = answer_asset_request(table, path ? path : "");
  finish_scheme_request(request, answer.status, answer.content_type, std::move(answer.body),
                        answer.allow_origin);
}

// Gathers the request's headers and body into a ChannelCall and lets the channel judge it. For an
// accepted call nothing is finished here, as the answer goes through the responder; the other
// outcomes are finished or parked below.
void on_channel_request(WebKitURISchemeRequest* request, gpointer data) {
  const StatePtr state = state_of(data);
  if (!state) return refuse_late_request(request);
  WebShell::State& s = *state;
  // Finishing the request with an error makes the page's fetch reject, which is what switches the
  // channel script to script messages for good.
  if (s.options.fail_channel_send && s.options.fail_channel_send()) {
    const OwnedError error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "channel send failed"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  ChannelCall call;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  call.method = method ? method : "GET";
  // A request from any other web view, or with no Origin, is not our page's.
  if (webkit_uri_scheme_request_get_web_view(request) == s.view) call.origin = header(headers, "Origin");
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  call.command = command_from_uri(uri ? uri : "");
  // The key and the two callback ids stay optional, so the channel can tell a missing header from
  // an empty one.
  call.key = optional_header(headers, kKeyHeader);
  call.resolve_id = optional_header(headers, kResolveHeader);
  call.reject_id = optional_header(headers, kRejectHeader);
  const char* type = headers ? soup_message_headers_get_content_type(headers, nullptr) : nullptr;
  // libsoup returns the type without its parameters, and media types ignore case, hence the
  // comparison without regard to case.
  call.bytes_payload = type != nullptr && g_ascii_strcasecmp(type, "application/octet-stream") == 0;
  // For other methods the body stays unread and empty.
  if (call.method == "POST") call.body = read_body(request, call.body_too_large);

  // The responder takes its own reference to the request, so an accepted call can be answered
  // after this handler has returned.
  auto reply = std::make_shared<SchemeResponder>(request);
  switch (s.channel->handle(std::move(call), reply)) {
    case ChannelAnswer::forbidden:
      // No origin is named in this answer, so a page of another origin cannot read even its
      // status.
      finish_scheme_request(request, 403, "text/plain", {}, {});
      break;
    case ChannelAnswer::preflight:
      finish_scheme_request(request, 200, "text/plain", {}, kPageOrigin);
      break;
    case ChannelAnswer::method_not_allowed:
      finish_scheme_request(request, 405, "text/plain", std::string(kMethodNotAllowedText), kPageOrigin);
      break;
    case ChannelAnswer::dropped:
      s.parked.push_back(share(request));
      break;
    case ChannelAnswer::accepted:
      break;
  }
}

// Does for script messages what on_channel_request does for scheme requests, with the fields taken
// from one JSON text instead of from headers. Returning TRUE tells WebKit that the message is
// handled; the reply itself may still come later through the reply object.
gboolean on_channel_message(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* message_reply, gpointer data) {
  const StatePtr state = state_of(data);
  if (!state) {
    webkit_script_message_reply_return_error_message(message_reply, "the window is closing");
    return TRUE;
  }
  WebShell::State& s = *state;
  ChannelCall call;
  // A script message has no Origin header, so the origin is derived from the address the view
  // shows.
  call.origin = view_origin(s.view);
  Json message;
  if (jsc_value_is_string(value)) {
    const OwnedText text(jsc_value_to_string(value));
    // Parsing without exceptions gives a discarded value for bad text. That value, like the null
    // left by a message that is no string, fails the object test below.
    message = Json::parse(text.get(), nullptr, false);
  }
  if (!message.is_object()) {
    webkit_script_message_reply_return_error_message(message_reply, "malformed channel message");
    return TRUE;
  }
  // The channel script sends its callback ids as numbers, while the scheme carries them as header
  // text; turning 7 into "7" gives the channel the same form from both. A negative number, a
  // fraction or any other type counts as absent.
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
  // Bytes cannot travel in JSON text, so the page sends them as base64. They are decoded before
  // the size test, and the limit therefore counts the same bytes as on the scheme path.
  if (call.bytes_payload) {
    gsize size = 0;
    const OwnedText bytes(reinterpret_cast<char*>(g_base64_decode(payload.c_str(), &size)));
    // The decoded length is passed explicitly because the bytes may contain zeros.
    payload.assign(bytes.get(), size);
  }
  call.body_too_large = payload.size() > kMaxArgumentsBytes;
  if (!call.body_too_large) call.body = std::move(payload);

  auto reply = std::make_shared<MessageResponder>(message_reply, jsc_value_get_context(value));
  switch (s.channel->handle(std::move(call), reply)) {
    case ChannelAnswer::dropped:
      s.parked_messages.emplace_back(webkit_script_message_reply_ref(message_reply));
      break;
    case ChannelAnswer::accepted:
      break;
    // The remaining outcomes have no status code on this path; the error rejects the page's
    // postMessage promise, and the channel script turns that into a failed call.
    default:
      webkit_script_message_reply_return_error_message(message_reply, "refused");
      break;
  }
  return TRUE;
}

// Destroying the window here does not free it: the shell holds a reference of its own until it
// goes.
gboolean on_view_close(WebKitWebView*, gpointer window) {
  // The page asked to close its window (window.close()): the program does it.
  gtk_widget_destroy(GTK_WIDGET(window));
  return TRUE;
}

// The icon as a list: the 512 one and smaller copies, 256 down to 16. GDK
// writes the list into _NET_WM_ICON in order and, without a word, drops every
// icon from the first that would pass the X server's request size; the 512
// one alone is just over it. So the copies come first, and window lists
// show them; the 512 one stays last, for GTK's own uses.
void set_window_icon(GtkWindow* window, const ApplicationSettings& settings) {
  const auto& rgba = settings.window_icon;
  if (rgba.empty()) return;
  const int width = settings.window_icon_width, height = settings.window_icon_height;
  std::vector<Owned<GdkPixbuf>> icons;
  // The pixbuf borrows the pixels of the settings without copying them, so they must live as long
  // as the window may use the icon. A row is width * 4 bytes: four 8-bit channels and no padding.
  icons.emplace_back(gdk_pixbuf_new_from_data(const_cast<guchar*>(rgba.data()), GDK_COLORSPACE_RGB, TRUE, 8,
                                              width, height, width * 4, nullptr, nullptr));
  for (int size : {256, 128, 64, 48, 32, 16}) {
    // Only real reductions are made: a 100 by 100 icon skips 256 and 128 and gets 64, 48, 32 and
    // 16.
    if (size >= width || size >= height) continue;
    // Each from the one before: small steps of bilinear scaling keep the detail.
    icons.emplace_back(gdk_pixbuf_scale_simple(icons.back().get(), size, size, GDK_INTERP_BILINEAR));
  }
  GList* list = nullptr;  // the window takes its own references
  // Starts at 1 because entry 0 is the full-size icon, which is appended last.
  for (size_t i = 1; i < icons.size(); ++i) list = g_list_append(list, icons[i].get());
  list = g_list_append(list, icons.front().get());
  // Frees the list cells only; the pixbufs in them belong to the icons vector.
  const OwnedWith<GList, &g_list_free> order(list);
  gtk_window_set_icon_list(window, order.get());
}

void add_page_script(WebKitUserContentManager* content, const std::string& source) {
  // Only the program's own page gets the scripts, and with them the key.
  static const char* const allow[] = {"quorel://localhost/*", nullptr};
  // Injected at document start, before the page's own scripts run, and into the top frame only, so
  // an embedded frame gets neither the scripts nor the key. The content manager keeps its own
  // reference, and this one ends with the function.
  const OwnedWith<WebKitUserScript, &webkit_user_script_unref> script(
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
}

}  // namespace

Result<void> launch_with_desktop(const std::string& url) {
  GError* raw = nullptr;
  const bool launched = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw);
  const OwnedError error(raw);
  // The message is copied into the result before the error is freed.
  if (!launched) return fail(error ? std::string(error->message) : "cannot open " + url);
  return {};
}

// Sets up in order of dependence: channel, data manager, context, content manager, view, window,
// and the page load last. A failure on the way returns an error, and the partly built state is
// released by its members.
Result<std::unique_ptr<WebShell>> WebShell::create(ShellOptions options) {
  if (options.settings == nullptr || options.settings->windows.empty() ||
      options.settings->assets == nullptr) {
    return fail("the application settings name no window");
  }
  auto s = std::make_shared<State>();
  // From here on the options are read through the state, since the parameter has been moved from.
  s->options = std::move(options);
  ShellOptions& o = s->options;
  if (!o.launch_link) o.launch_link = launch_with_desktop;
  if (!o.warn)
    o.warn = [](std::string_view line) { std::fprintf(stderr, "%.*s\n", int(line.size()), line.data()); };
  s->channel = std::make_unique<Channel>(o.channel_key, o.handler, o.warn);
  // The closure copies the launcher and does not capture the state: the state owns the channel, so
  // a strong reference from the channel would form a cycle.
  s->channel->add_builtin(std::string(kOpenLinkOperation),
                          [launch = o.launch_link](const Args& args) { return open_link(args, launch); });

  const WindowSettings& w = o.settings->windows.front();

  s->data_manager.reset(webkit_website_data_manager_new(
      "base-data-directory", o.data_dir.c_str(), "base-cache-directory", o.cache_dir.c_str(), nullptr));
  s->context.reset(webkit_web_context_new_with_website_data_manager(s->data_manager.get()));
  WebKitWebContext* context = s->context.get();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  const std::string page_scheme(kPageScheme), channel_scheme(kChannelScheme);
  // Registered as secure, the schemes are not treated as insecure content. The channel also needs
  // CORS, because its origin differs from the page's and fetch would otherwise be refused.
  webkit_security_manager_register_uri_scheme_as_secure(security, page_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_secure(security, channel_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, channel_scheme.c_str());
  // Each registration gets a weak pointer of its own, as GLib frees the user data once per
  // registration.
  webkit_web_context_register_uri_scheme(context, page_scheme.c_str(), on_asset_request, hold(s), release);
  webkit_web_context_register_uri_scheme(context, channel_scheme.c_str(), on_channel_request, hold(s),
                                         release);
  if (!o.languages.empty()) {
    std::vector<const char*> langs;
    for (const auto& l : o.languages) langs.push_back(l.c_str());
    // WebKit expects an array ended by null; the pointers borrow from the options, which stay
    // unchanged during the call.
    langs.push_back(nullptr);
    webkit_web_context_set_preferred_languages(context, langs.data());
  }

  s->content.reset(webkit_user_content_manager_new());
  WebKitUserContentManager* content = s->content.get();
  // Added first because scripts run in the order they were added, and one such as the global
  // object script reads window.__QUOREL_CHANNEL__ as soon as it runs.
  add_page_script(content, o.channel_script);
  if (o.settings->global_script_object) {
    for (const auto& script : o.settings->page_scripts) add_page_script(content, script);
  }
  const std::string handler_name(kMessageHandler);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, handler_name.c_str(),
                                                                              nullptr)) {
    return fail("cannot register the channel's message interface");
  }
  // The signal detail after "::" limits this callback to messages sent to the channel's handler
  // name.
  g_signal_connect_data(
      content, ("script-message-with-reply-received::" + handler_name).c_str(),
      G_CALLBACK(on_channel_message), hold(s), [](gpointer d, GClosure*) { release(d); }, GConnectFlags(0));

  const Owned<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_enable_javascript(settings.get(), w.javascript);
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
  // The context and the content manager can be set only while the view is constructed, so they are
  // passed as properties here.
  s->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                         content, "settings", settings.get(), nullptr));

  GtkWidget* widget =
      o.application ? gtk_application_window_new(o.application) : gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // Held by the shell too, so that window() stays valid until the shell goes.
  s->window.reset(GTK_WIDGET(g_object_ref(widget)));
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_widget_set_name(widget, w.label.c_str());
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
  set_window_icon(window, *o.settings);
  // The view is created with a floating reference, which the container takes over; from here on
  // the window owns the view.
  gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(s->view));
  g_signal_connect(s->view, "close", G_CALLBACK(on_view_close), widget);
  // Shown once title, size and hints are set, so the window first appears with them. An invisible
  // window still loads its page below.
  if (w.visible) gtk_widget_show_all(widget);
  if (w.maximized) gtk_window_maximize(window);
  if (w.fullscreen) gtk_window_fullscreen(window);

  const std::string url = std::string(kPageOrigin) + "/" + w.page;
  // Starts the first asset request, so the schemes, the scripts and the message handler have to be
  // in place by now.
  webkit_web_view_load_uri(s->view, url.c_str());
  return std::unique_ptr<WebShell>(new WebShell(std::move(s)));
}

WebShell::~WebShell() = default;

// A borrowed pointer: a caller that needs the window beyond the shell's life must take its own
// reference.
GtkWindow* WebShell::window() const { return GTK_WINDOW(state_->window.get()); }
WebKitWebView* WebShell::view() const { return state_->view; }
// The reference points into the channel and ends with the shell.
const std::string& WebShell::key() const { return state_->channel->key(); }

}  // namespace quorel

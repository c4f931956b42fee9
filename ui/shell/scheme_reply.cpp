#include "ui/shell/scheme_reply.hpp"

#include <functional>

#include "ui/shell/channel_protocol.hpp"

namespace quorel {
namespace {

// Runs `fn` on the main loop: at once when called there, otherwise queued.
void on_main_loop(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

void finish_scheme_request(WebKitURISchemeRequest* request, int status, std::string_view content_type,
                           std::string body, std::string_view allow_origin) {
  const gsize size = body.size();
  GBytes* bytes = g_bytes_new_take(g_memdup2(body.data(), size), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  const std::string type(content_type);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // Headers given here replace the response's own, Content-Type included.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  if (!allow_origin.empty()) {
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(allow_origin).c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

SchemeResponder::SchemeResponder(WebKitURISchemeRequest* request)
    : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}

SchemeResponder::~SchemeResponder() {
  // The last reference may go on a worker: release the request on the main loop.
  WebKitURISchemeRequest* request = request_;
  on_main_loop([request] { g_object_unref(request); });
}

void SchemeResponder::deliver(CommandReply reply) {
  WebKitURISchemeRequest* request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request_));
  on_main_loop([request, reply = std::move(reply)]() mutable {
    finish_scheme_request(request, reply.success ? 200 : 400, "application/json", std::move(reply.json),
                          kPageOrigin);
    g_object_unref(request);
  });
}

MessageResponder::MessageResponder(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

MessageResponder::~MessageResponder() {
  WebKitScriptMessageReply* reply = reply_;
  JSCContext* context = context_;
  on_main_loop([reply, context] {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  });
}

void MessageResponder::deliver(CommandReply reply) {
  WebKitScriptMessageReply* target = webkit_script_message_reply_ref(reply_);
  JSCContext* context = JSC_CONTEXT(g_object_ref(context_));
  on_main_loop([target, context, reply = std::move(reply)] {
    const std::string text = (reply.success ? "1" : "0") + reply.json;
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(target, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(target);
    g_object_unref(context);
  });
}

}  // namespace quorel

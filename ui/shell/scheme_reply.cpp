/*
 * Builds the web view's answers and moves them to the main loop. A responder takes its own
 * references when created; deliver takes further ones for the queued work, so that work does not
 * depend on the responder still existing. The scheme responder ends in finish_scheme_request,
 * which the shell also calls directly for answers it has at once.
 */
#include "ui/shell/scheme_reply.hpp"

#include "ui/shell/channel_protocol.hpp"

namespace quorel {
namespace {

// Runs `fn` on the main loop: at once when called there, otherwise queued.
// What `fn` holds is released there too, after it ran.
template <typename Fn>
void on_main_loop(Fn fn) {
  // GLib passes a single pointer to its callbacks, so the closure lives on the heap until the
  // destroy function deletes it.
  auto* heap = new Fn(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Fn*>(data))();
        // Run once: any other value would make GLib call the closure again, with its contents
        // already moved out.
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<Fn*>(data); });
}

}  // namespace

void finish_scheme_request(WebKitURISchemeRequest* request, int status, std::string_view content_type,
                           std::string body, std::string_view allow_origin) {
  const gsize size = body.size();
  // The stream may be read after this function returns, so the bytes are a copy of their own and
  // not a view of body.
  const OwnedBytes bytes(g_bytes_new_take(g_memdup2(body.data(), size), size));
  const Owned<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  const Owned<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  const std::string type(content_type);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  // Headers given here replace the response's own, Content-Type included.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  if (!allow_origin.empty()) {
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(allow_origin).c_str());
  }
  // Ownership of the headers passes to the response, so they are not freed here.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

SchemeResponder::SchemeResponder(WebKitURISchemeRequest* request) : request_(share(request)) {}

SchemeResponder::~SchemeResponder() {
  // The last reference may go on a worker: release the request on the main loop.
  on_main_loop([request = std::move(request_)] {});
}

void SchemeResponder::deliver(CommandReply reply) {
  // Captures a new reference and not this, since the responder may be gone when the queued closure
  // runs.
  on_main_loop([request = share(request_.get()), reply = std::move(reply)]() mutable {
    finish_scheme_request(request.get(), reply.success ? 200 : 400, "application/json", std::move(reply.json),
                          kPageOrigin);
  });
}

// The context is kept because the answer has to be created as a script value inside it.
MessageResponder::MessageResponder(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)), context_(share(context)) {}

MessageResponder::~MessageResponder() {
  on_main_loop([reply = std::move(reply_), context = std::move(context_)] {});
}

void MessageResponder::deliver(CommandReply reply) {
  on_main_loop([target = OwnedScriptReply(webkit_script_message_reply_ref(reply_.get())),
                context = share(context_.get()), reply = std::move(reply)] {
    // The page reads the first character as the outcome and parses the rest: a successful null
    // travels as "1null".
    const std::string text = (reply.success ? "1" : "0") + reply.json;
    const Owned<JSCValue> value(jsc_value_new_string(context.get(), text.c_str()));
    webkit_script_message_reply_return_value(target.get(), value.get());
  });
}

}  // namespace quorel

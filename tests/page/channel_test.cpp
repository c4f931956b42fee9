// The command channel end to end: the page's invoke function, the channel
// scheme and its fallback, the shell's checks and the replies.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "tests/page/support/page_harness.hpp"
#include "tests/server/management_server.hpp"
#include "ui/commands/task_runtime.hpp"
#include "ui/shell/invoke_key.hpp"

namespace quorel::testing {
namespace {

// A raw POST to the channel from the page, as the channel script would send
// it but with the given key; settles window.__raw with what came back.
std::string raw_post(std::string_view command, std::string_view key_expression,
                     std::string_view method = "POST", std::string_view body = "'{}'") {
  // The key and the body are JavaScript expressions, so a caller quotes literal text itself.
  // "pending" is set before the request goes out, which keeps a result of an earlier call from
  // being taken for this one. The script returns without waiting for the reply; any HTTP status
  // yields an object, and only a rejected fetch yields 'failed'.
  return "window.__raw = 'pending';\n"
         "fetch('quorel-ipc://localhost/?" +
         std::string(command) + "', {method: '" + std::string(method) + "', body: " + std::string(body) +
         ", headers: {'Content-Type': 'application/json', 'Quorel-Invoke-Key': " +
         std::string(key_expression) +
         ", 'Quorel-Callback': '11', 'Quorel-Error': '12'}})\n"
         "  .then(async (r) => { window.__raw = {status: r.status, text: await r.text()}; },\n"
         "        (e) => { window.__raw = 'failed'; });\n"
         "return true;";
}

TEST(Channel, AnswerKeepsItsMemberOrderAndUnknownNamesAreNotFound) {
  PageHarness page;
  auto version = page.invoke("get_agent_version");
  ASSERT_TRUE(version) << version.error();
  // Only the start is compared, because the build timestamp differs from build to build. The
  // version coming first shows that the member order was kept.
  EXPECT_TRUE(version->starts_with("{\"version\":\"2.3.5\",\"build_timestamp\":")) << *version;

  // Names travel unchanged, dots and slashes included; only "plugin:<service>|<operation>"
  // names are the shell's built-in operations.
  for (const char* name : {"no_such_command", "Get_agent_version", "get_agent_version ", "get_agent",
                           "commande é/?#%|x", ".", "..", "../get_agent_version", "./get_agent_version",
                           "a/../get_agent_version", "", "plugin:foo", "plugin:", "plugin:|open_url"}) {
    auto answer = page.invoke(name);
    ASSERT_FALSE(answer) << name;
    // Had the name been treated as a path, "../get_agent_version" or "a/../get_agent_version"
    // would have been shortened to a real command and answered. The full name in the error shows
    // that it arrived whole, a trailing blank and "é/?#%|x" included.
    EXPECT_EQ(answer.error(), std::string("Command ") + name + " not found");
  }
}

TEST(Channel, ArgumentDecodingTextsReachThePage) {
  // The arguments in the table are JavaScript expressions. An empty one passes no arguments, and
  // the Uint8Array travels as bytes instead of JSON, which has an error text of its own.
  PageHarness page;
  struct Case {
    const char* args;
    const char* text;
  } cases[] = {
      {"", "command get_recent_logs missing required key count"},
      {"{count: '10'}",
       "invalid args `count` for command `get_recent_logs`: invalid type: string \"10\", expected u64"},
      {"new Uint8Array([1, 2, 3])",
       "command get_recent_logs expected a value for key count but the IPC call used a bytes payload"},
  };
  for (const auto& c : cases) {
    auto answer = page.invoke("get_recent_logs", c.args);
    ASSERT_FALSE(answer) << c.args;
    EXPECT_EQ(answer.error(), c.text) << c.args;
  }
}

TEST(Channel, BuiltinOperationsAreCheckedAgainstThePermissions) {
  PageHarness page;
  auto refused = page.invoke("plugin:shell|execute", "{program: 'sh'}");
  ASSERT_FALSE(refused);
  // The permission check comes first, so this text says nothing about whether such an operation
  // exists. The next call passes the check and only then fails with "not found".
  EXPECT_EQ(refused.error(), "Command plugin:shell|execute not allowed by ACL");
  // Permitted but not provided by this shell.
  auto absent = page.invoke("plugin:app|version");
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error(), "Command plugin:app|version not found");

  // The operation itself is permitted here; it is the URL that is refused, and nothing may have
  // reached the opener.
  auto bad = page.invoke("plugin:opener|open_url", "{url: 'javascript:alert(1)'}");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "Not allowed to open url javascript:alert(1)");
  EXPECT_TRUE(page.opened_links().empty());

  // A "_blank" link is handed to the opener; any other link is left to the view.
  ASSERT_TRUE(
      page.run("const a = document.createElement('a');\n"
               "a.href = 'https://example.org/help'; a.target = '_blank'; a.id = 'ext';\n"
               "a.textContent = 'x'; document.body.appendChild(a); return true;"));
  ASSERT_TRUE(page.click("#ext"));
  // The click takes effect asynchronously, so the loop keeps the event loop turning for up to 100
  // times 20 ms, about 2 seconds, and stops as soon as a link has arrived.
  for (int i = 0; i < 100 && page.opened_links().empty(); ++i) page.pump(20ms);
  EXPECT_EQ(page.opened_links(), std::vector<std::string>{"https://example.org/help"});
  // Built-in operations never reach the command table.
  for (const auto& name : page.handled()) EXPECT_FALSE(name.starts_with("plugin:")) << name;
}

TEST(Channel, WrongKeyIsDroppedWithoutReplyAndNothingRuns) {
  PageHarness page;
  // A key of the right form that belongs to no page here, so a check of the form alone would let
  // it through.
  auto other_run = make_invoke_key();
  ASSERT_TRUE(other_run);
  // Another valid key, an empty one, and the right key with one character too many, which would
  // pass if only the beginning were compared.
  for (const std::string& key : {js_string(*other_run), std::string("''"), js_string(page.key() + "x")}) {
    ASSERT_TRUE(page.run(raw_post("get_rules_info", key)));
    // A later good call is answered, in order, while the dropped one stays pending.
    ASSERT_TRUE(page.invoke("get_agent_version"));
    // Gives a late reply time to arrive, since a check made at once could not tell "no reply" from
    // "not yet".
    page.pump(100ms);
    // evaluate returns JSON text, so a string comes back with its quotes.
    EXPECT_EQ(page.evaluate("window.__raw").value(), "\"pending\"") << key;
  }
  // The message interface drops a wrong key the same way.
  ASSERT_TRUE(page.run(
      "window.__msg = 'pending';\n"
      "window.webkit.messageHandlers.quorelChannel.postMessage(JSON.stringify({cmd: 'get_rules_info',\n"
      "  callback: 1, error: 2, key: 'wrong', contentType: 'application/json', payload: '{}'}))\n"
      "  .then(() => { window.__msg = 'answered'; }, () => { window.__msg = 'failed'; });\nreturn true;"));
  ASSERT_TRUE(page.invoke("get_agent_version"));
  page.pump(100ms);
  EXPECT_EQ(page.evaluate("window.__msg").value(), "\"pending\"");

  EXPECT_EQ(page.handled("get_rules_info"), 0u);  // nothing of the dropped calls ran
  const auto warnings = page.warnings();
  // Three calls through the scheme and one through the message interface, each with one warning.
  ASSERT_EQ(warnings.size(), 4u);
  for (const auto& line : warnings) {
    EXPECT_NE(line.find("wrong channel key"), std::string::npos) << line;
    // The warning may mention neither the page's key nor the one that was sent, so that no usable
    // key ends up in a log.
    EXPECT_EQ(line.find(page.key()), std::string::npos) << line;
    EXPECT_EQ(line.find(*other_run), std::string::npos) << line;
  }
}

TEST(Channel, MethodsOtherThanPostAreRefused) {
  PageHarness page;
  const std::string key = js_string(page.key());
  // The key is right, so it is the method that is refused, and with an answer: a wrong key would
  // have left the call pending.
  ASSERT_TRUE(page.run(raw_post("get_rules_info", key, "PUT")));
  ASSERT_TRUE(page.wait_until("window.__raw !== 'pending'"));
  EXPECT_EQ(page.evaluate("window.__raw").value(),
            R"({"status":405,"text":"only POST and OPTIONS are allowed"})");
  // The body is the JavaScript value undefined, so none is sent. OPTIONS is answered with 200, but
  // the command named in the URL does not run.
  ASSERT_TRUE(page.run(raw_post("get_rules_info", key, "OPTIONS", "undefined")));
  ASSERT_TRUE(page.wait_until("window.__raw !== 'pending'"));
  EXPECT_EQ(page.evaluate("window.__raw.status").value(), "200");
  EXPECT_EQ(page.handled("get_rules_info"), 0u);
}

// With the right key, a bad body is answered with status 400 and a text, unlike a bad key, which
// gets no reply. The refusal comes before the command handler is called.
TEST(Channel, BodiesThatAreNoArgumentsObjectAreRefusedAndServingGoesOn) {
  PageHarness page;
  const std::string key = js_string(page.key());
  struct Case {
    const char* body;
    const char* text;
  } cases[] = {
      {"'{count: 1'", "\"command get_recent_logs arguments are not valid JSON\""},
      {"'[1, 2]'", "\"command get_recent_logs arguments are not a JSON object\""},
      {"'{\"count\": 1, \"pad\": \"' + 'x'.repeat(33 * 1024 * 1024) + '\"}'",
       "\"command get_recent_logs arguments are larger than 32 MiB\""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(page.run(raw_post("get_recent_logs", key, "POST", c.body)));
    ASSERT_TRUE(page.wait_until("window.__raw !== 'pending'"));
    EXPECT_EQ(page.evaluate("window.__raw.status").value(), "400") << c.body;
    // The reply body is itself a JSON string, so its text holds quotes of its own. That is why the
    // expected texts carry escaped quotes.
    EXPECT_EQ(page.evaluate_json("window.__raw.text"), Json(c.text)) << c.body;
  }
  EXPECT_EQ(page.handled("get_recent_logs"), 0u);
  // The refused 33 MiB body leaves the channel usable for the next call.
  EXPECT_TRUE(page.invoke("get_agent_version"));
}

TEST(Channel, PageOfAnotherOriginGetsNothingAndRunsNothing) {
  PageHarness page;
  // Fetched before the other page is loaded, so that the calls below fail for their origin and not
  // for a wrong key.
  const std::string key = page.key();
  // The markup is given directly and the address only sets the origin, so no server has to listen
  // there.
  webkit_web_view_load_html(page.view(), "<html><body>elsewhere</body></html>", "http://127.0.0.1/");
  // Both conditions are needed: the document before this one may already be 'complete' while the
  // new one is still loading.
  ASSERT_TRUE(page.wait_until("location.href === 'http://127.0.0.1/' && document.readyState === 'complete'"));
  EXPECT_EQ(page.evaluate("typeof window.__QUOREL__").value(), "\"undefined\"");  // no scripts, no key
  // Even with the right key, a call from this page runs nothing.
  const auto before = page.handled().size();
  ASSERT_TRUE(page.run(raw_post("get_rules_info", js_string(key))));
  ASSERT_TRUE(page.wait_until("window.__raw !== 'pending'"));
  // The fetch itself is rejected, so the page does not even see a status, in contrast to the 405
  // and 400 that the agent's own page gets.
  EXPECT_EQ(page.evaluate("window.__raw").value(), "\"failed\"");
  ASSERT_TRUE(page.run(
      "window.__msg = 'pending';\n"
      "window.webkit.messageHandlers.quorelChannel.postMessage(JSON.stringify({cmd: 'get_agent_version',\n"
      "  callback: 1, error: 2, key: " +
      js_string(key) +
      ", contentType: 'application/json', payload: '{}'}))\n"
      "  .then(() => { window.__msg = 'answered'; }, () => { window.__msg = 'failed'; });\nreturn true;"));
  ASSERT_TRUE(page.wait_until("window.__msg !== 'pending'"));
  // From a foreign origin the message interface rejects the promise, whereas a wrong key from the
  // own page leaves it pending.
  EXPECT_EQ(page.evaluate("window.__msg").value(), "\"failed\"");
  EXPECT_EQ(page.handled().size(), before);
  // No warning about the key appears, although both calls carried one.
  EXPECT_TRUE(page.warnings().empty());
}

// Test commands: "slow" answers from a task once "release" has been called;
// "fast" answers null at once; "record" an object whose members are not in
// name order; "twice" answers once, then again from another thread.
struct TestCommands {
  // A promise can be fulfilled only once, so "release" may be called a single time for each
  // TestCommands object; a second call would throw.
  std::promise<void> released;
  // Shared, so that each "slow" task can wait on its own copy. It has to be declared after
  // `released`, because members are initialised in the order of their declaration.
  std::shared_future<void> gate = released.get_future().share();

  bool handle(CommandRequest request) {
    if (request.name == "slow") {
      // The gate and the reply are captured by value, because the task goes on after handle has
      // returned and the request is gone.
      task_runtime().spawn([gate = gate, reply = request.reply] {
        gate.wait();
        reply->resolve(Json("slow done"));
      });
      // True means that the command is known, not that it has been answered; the reply follows
      // from the task.
      return true;
    }
    if (request.name == "fast") {
      request.reply->resolve(Json(nullptr));
      return true;
    }
    if (request.name == "release") {
      released.set_value();
      request.reply->resolve(Json(true));
      return true;
    }
    if (request.name == "record") {
      // The names are deliberately out of alphabetical order at both levels, so sorting anywhere
      // on the way to the page would show.
      request.reply->resolve(Json::parse(R"({"b":1,"a":{"d":2,"c":3}})"));
      return true;
    }
    if (request.name == "twice") {
      request.reply->resolve(Json("first"));
      // The second reply is a rejection, so if it won, the call would fail visibly. The join
      // ensures that it has been attempted before the handler returns.
      std::thread other([reply = request.reply] { reply->reject("second"); });
      other.join();
      return true;
    }
    // False is what makes the page see "Command nope not found" for an unknown name.
    return false;
  }
};

TEST(Channel, TaskReplyArrivesAfterALaterSynchronousOne) {
  TestCommands commands;
  // `commands` is declared before `page` because the handler refers to it; destruction runs in
  // reverse, so the page goes first.
  PageHarness page({.handler = [&](CommandRequest r) { return commands.handle(std::move(r)); }});
  // "slow" starts first but cannot finish before "release", so `order` gets null from "fast" and
  // then "slow done". If "slow" blocked the handling of later calls, the script would never reach
  // "release".
  auto order = page.run(
      "const order = [];\n"
      "const slow = window.__QUOREL__.invoke('slow').then((v) => order.push(v));\n"
      "await window.__QUOREL__.invoke('fast').then((v) => order.push(v));\n"
      "await window.__QUOREL__.invoke('release');\n"
      "await slow;\nreturn order;");
  ASSERT_TRUE(order) << order.error();
  EXPECT_EQ(*order, R"([null,"slow done"])");
}

TEST(Channel, OneReplyPerCallAndTheFirstWins) {
  TestCommands commands;
  PageHarness page({.handler = [&](CommandRequest r) { return commands.handle(std::move(r)); }});
  // Repeated because the second reply comes from another thread, and a race between the two might
  // not show in a single run.
  for (int i = 0; i < 20; ++i) {
    auto answer = page.invoke("twice");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, "\"first\"");
  }
}

TEST(Channel, AfterOneFailedSendEveryCallGoesThroughTheMessageInterface) {
  std::atomic<int> scheme_requests{0};
  TestCommands commands;
  PageHarness page({.handler = [&](CommandRequest r) { return commands.handle(std::move(r)); },
                    .fail_channel_send =
                        [&] {
                          // Counts the attempts and makes each one fail by returning true, which
                          // pushes the page onto the message interface.
                          ++scheme_requests;
                          return true;
                        }});
  // The page's own start-up calls already found the scheme failing.
  const int tried = scheme_requests.load();
  ASSERT_GE(tried, 1);
  // Goes through the kinds of answer on the fallback: a null, a delayed reply, an object and an
  // error. "slow" is started before "record" but is pushed last, since it waits for "release".
  auto order = page.run(
      "const order = [];\n"
      "await window.__QUOREL__.invoke('fast').then((v) => order.push(v));\n"
      "const slow = window.__QUOREL__.invoke('slow').then((v) => order.push(v));\n"
      "order.push(await window.__QUOREL__.invoke('record'));\n"
      "await window.__QUOREL__.invoke('nope').catch((e) => order.push(e));\n"
      "await window.__QUOREL__.invoke('release');\n"
      "await slow;\nreturn order;");
  ASSERT_TRUE(order) << order.error();
  // The members of the record keep their order b, a, d, c here as well, and an unknown name gives
  // the same error text as through the scheme.
  EXPECT_EQ(*order, R"([null,{"b":1,"a":{"d":2,"c":3}},"Command nope not found","slow done"])");
  EXPECT_EQ(scheme_requests.load(), tried);  // no later call tried the scheme again
  std::vector<std::string> ours;
  for (const auto& name : page.handled()) {
    // The page sends calls of its own at times the test does not control, so they are filtered out
    // by name; none of the test commands matches these patterns.
    if (!name.starts_with("get_") && !name.ends_with("_cmd")) ours.push_back(name);  // not the page's own
  }
  EXPECT_EQ(ours, (std::vector<std::string>{"fast", "slow", "record", "nope", "release"}));
}

// Server commands run as tasks that block on their requests: more of them
// than there are processors must all be waiting on the server at once, not
// in waves of one per processor.
TEST(Channel, MoreTasksThanProcessorsAllRunAtOnce) {
  ManagementServer server;
  // Long enough for all the calls to overlap at the server, and the unit in which the time limit
  // at the end is reckoned.
  constexpr auto kHold = 1000ms;
  std::mutex mutex;
  int holding = 0, most_held = 0;
  server.on_get("/update/check", [&](const httplib::Request&, httplib::Response& res) {
    {
      std::lock_guard lock(mutex);
      // The count rises before the maximum is taken, so a request includes itself. Handlers run on
      // several threads, hence the lock.
      most_held = std::max(most_held, ++holding);
    }
    // The sleep is outside the lock. Inside it the requests would pass one by one, and most_held
    // could never exceed 1.
    std::this_thread::sleep_for(kHold);
    {
      std::lock_guard lock(mutex);
      --holding;
    }
    res.set_content(R"({"update_available":false,"current_version":"2.3.5","latest_version":"2.3.5"})",
                    "application/json");
  });
  TempRoot root;
  // Written before the page harness is made from this root, so its commands find the test server.
  // The address ends in a slash, and the request still has to arrive at "/update/check".
  root.write("etc/quorel/config.toml",
             "[sender]\nserver_url = \"" + server.base_url() + "/\"\napi_key = \"k\"\n");
  PageHarness page({.root = &root});

  // Twice the processors, so one blocked thread for each processor would not be enough. With 8
  // processors this is 16 calls; hardware_concurrency may return 0, and the lower limit of 2 then
  // still gives 4.
  const unsigned calls = 2 * std::max(2u, std::thread::hardware_concurrency());
  auto answers = page.run(
      "const t0 = performance.now();\n"
      "const all = await Promise.all(Array.from({length: " +
      std::to_string(calls) +
      "}, () => window.__QUOREL__.invoke('check_update_cmd')));\n"
      "return {ms: performance.now() - t0, same: all.every((a) => a.latest_version === '2.3.5')};");
  ASSERT_TRUE(answers) << answers.error();
  const Json result = Json::parse(*answers);
  EXPECT_TRUE(result["same"].get<bool>()) << *answers;
  {
    std::lock_guard lock(mutex);
    // The maximum reaches the number of calls only if all of them were held at the server at one
    // moment. The short time below cannot prove that by itself.
    EXPECT_GE(most_held, static_cast<int>(calls));
  }
  // One hold and a little more; a second wave would take two holds.
  EXPECT_LT(result["ms"].get<double>(), 1.8 * kHold.count()) << *answers;
}

}  // namespace
}  // namespace quorel::testing

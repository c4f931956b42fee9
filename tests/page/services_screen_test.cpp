// The services screen (service cards and actions, the sender's status cards,
// the update card) and the header's update pill in the real web view. The
// service list, the actions and the sender status run through the real
// command table against a temporary root with stand-in systemctl and pkexec;
// the server commands are answered by the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/page/fixtures/command_answers.hpp"
#include "tests/page/fixtures/held_replies.hpp"
#include "tests/page/fixtures/page_steps.hpp"
#include "tests/page/support/page_harness.hpp"

namespace quorel {
namespace {

using namespace std::chrono_literals;
using testing::capture_console;
using testing::CommandAnswers;
using testing::console_lines;
using testing::eval;
using testing::HeldReplies;
using testing::js_string;
using testing::PageHarness;
using testing::PageOptions;
using testing::TempRoot;
using testing::wait_for;
using testing::wait_held;

const char kThreats[] = "quorel-collecte-threats";

// A root with its own data directory, a systemctl that reports only the logs
// collector as running and a pkexec that records its arguments and succeeds.
// The update commands answer "no server" unless a test sets them.
struct ServicesRoot {
  // Comes first because the data path and the answers are built from it, and members are
  // initialised in the order they are declared.
  TempRoot root;
  std::filesystem::path data = root.path() / "var/data";
  CommandAnswers answers{root};
  HeldReplies held;

  ServicesRoot() {
    // The data directory named here is where sender_status() writes its file, so the real status
    // command reads what the test prepared.
    root.write("etc/quorel/config.toml", "[agent]\ndata_dir = \"" + data.string() + "\"\n");
    // The exit status of the script is that of its one comparison: zero when the third argument is
    // the logs collector, non-zero for another unit, which then shows as stopped. Starting or
    // stopping a service does not change this answer.
    root.stand_in("systemctl", "[ \"$3\" = quorel-collecte-logs ]\n");
    // Appends one line for each run, so the log keeps the order of the actions. The echo ends with
    // success, which makes the action succeed.
    root.stand_in("pkexec", "echo \"$@\" >> \"" + (root.path() / "pkexec.log").string() + "\"\n");
    // The page checks for updates at load, so the default has to be in place before a PageHarness
    // is made. A test that wants an offer replaces it.
    answers.failure("check_update_cmd", "no server");
    answers.failure("install_update_cmd", "no server");
  }

  // sender_status.json with the given members; the others are null.
  void sender_status(const Json& members) const {
    // Only the seven names below are copied. A member under another name is dropped without
    // notice, so a misspelt key reads as an absent record.
    Json status = Json::object();
    for (const char* key : {"last_logs_send", "last_threats_send", "last_rules_sync", "last_update_check",
                            "last_quarantine_send", "last_patches_send", "last_zero_trust_send"}) {
      status[key] = members.contains(key) ? members[key] : Json(nullptr);
    }
    // Each call replaces the whole file: records given in an earlier call are gone unless they are
    // passed again.
    root.write(data / "sender_status.json", to_compact(status));
  }

  // The arguments of every recorded run so far, one line each, the oldest first.
  std::string pkexec_log() const { return TempRoot::read(root.path() / "pkexec.log"); }

  // The result points at this object's root, so the ServicesRoot must outlive the page and is
  // declared before it.
  PageOptions options() {
    PageOptions o;
    o.root = &root;
    // The held replies come first, so a command under hold waits for the test even if the answers
    // also have a value or a failure for it.
    o.handler = held.in_front_of(answers.handler());
    o.languages = {"fr-FR"};
    return o;
  }
};

// Count and endpoint are fixed. The threats card shows "/events/mirovane" although its record says
// "/events", so the endpoint on a card does not come from here.
Json send_result(bool success, const std::string& message, const std::string& timestamp) {
  return Json{{"timestamp", timestamp},
              {"success", success},
              {"count", 3},
              {"endpoint", "/events"},
              {"message", message}};
}

// The form in which the sender records its own check. The flag and the latest version are separate
// arguments, so a test can flag an update whose version is not newer than the current one.
Json update_record(bool available, const std::string& latest) {
  return Json{{"timestamp", "2026-03-01T08:00:00Z"},
              {"update_available", available},
              {"current_version", "2.3.5"},
              {"latest_version", latest}};
}

// The form in which the server command answers. A null size stands for an unknown one, and the
// card then shows no size.
Json check_answer(bool available, const std::string& latest, Json size_mb = nullptr) {
  return Json{{"update_available", available},
              {"current_version", "2.3.5"},
              {"latest_version", latest},
              {"size_mb", std::move(size_mb)}};
}

// Waits for at least n calls, counted since the page was made, so callers pass an earlier count
// plus the calls they expect.
bool wait_for_calls(PageHarness& page, const std::string& name, size_t n) {
  return wait_for(page, [&] { return page.handled(name) >= n; });
}

// The update card as the user reads it: "classes | status | button, button".
std::string update_card(PageHarness& page) {
  // Returns JSON text with its quotes, so it is compared with a quoted string. A card without
  // buttons ends in "| " with nothing after it.
  return eval(page,
              "byId('update-status').className + ' | ' + byId('update-status').textContent + ' | ' + "
              "Array.from(byId('update-actions').children).map(b => b.textContent).join(', ')");
}

// Compares inside the page, so the expected text is passed plain and quoted here. The expression
// has to stay the same as the one in update_card, or a failure message would show something other
// than what was compared.
bool wait_card(PageHarness& page, const std::string& expected) {
  return page.wait_until(
      "byId('update-status').className + ' | ' + byId('update-status').textContent + ' | ' + "
      "Array.from(byId('update-actions').children).map(b => b.textContent).join(', ') === " +
      js_string(expected));
}

// Matches the whole label, which keeps "Verifier" apart from "Reverifier". With no such button,
// find gives undefined and the click throws in the page. A failed ASSERT returns from this helper
// only; the test itself goes on.
void click_update_button(PageHarness& page, const std::string& label) {
  ASSERT_TRUE(page.run("Array.from(byId('update-actions').children).find(b => b.textContent === " +
                       js_string(label) + ").click();"));
}

// The card when the sender's record offers 2.4.0.
const char kRecordOffer[] =
    "update-status available | v2.4.0 disponible (detectee automatiquement) | Installer v2.4.0, Reverifier";

// Waits for the service list alone. The update card is filled by a call of its own, so tests that
// read it wait with wait_card.
void open_services(PageHarness& page) {
  ASSERT_TRUE(page.click("[data-page='services']"));
  ASSERT_TRUE(page.wait_until("byId('services-list').children.length > 0"));
}

TEST(ServicesScreen, CardsShowEachServiceWithTheActionsOfItsState) {
  ServicesRoot agent;
  PageHarness page(agent.options());
  // Read before the screen is opened, so the card still has its initial text and its single
  // button.
  EXPECT_EQ(
      eval(page,
           "byId('update-section').querySelector('strong').textContent + ' | ' + "
           "byId('update-status').className + ' ' + byId('update-status').textContent + ' | ' + "
           "byId('update-actions').innerHTML.trim()"),
      js_string("Mise a jour | update-status Verification... | "
                "<button type=\"button\" class=\"btn btn-sm\" onclick=\"checkUpdate()\">Verifier</button>"));
  open_services(page);

  // Cards and message lines alternate under the list, and only the lines have an id, which is how
  // the expression tells them apart. The second service is therefore child 3, a position the
  // action tests below rely on. A stopped service offers only a start, a running one a restart and
  // a stop.
  EXPECT_EQ(
      eval(page,
           "Array.from(document.querySelectorAll('#services-list > *')).map(e => e.id ? 'line ' + e.id + "
           "' [' + e.textContent + ']' : e.querySelector('.service-dot').className + ' | ' + "
           "e.querySelector('.service-name').textContent + ' | ' + "
           "e.querySelector('.service-unit').textContent "
           "+ ' | ' + Array.from(e.querySelectorAll('button')).map(b => b.textContent + ' ' + "
           "b.className).join(', '))"),
      to_compact(Json::array({
          "service-dot stopped | Collecte Threats (auditd + Sigma + YARA) | quorel-collecte-threats - Arrete "
          "| "
          "Demarrer btn btn-sm btn-success",
          "line msg-quorel-collecte-threats []",
          "service-dot running | Collecte Logs (journald) | quorel-collecte-logs - En cours | "
          "Redemarrer btn btn-sm, Arreter btn btn-sm btn-danger",
          "line msg-quorel-collecte-logs []",
          "service-dot stopped | Sender (Upload + Rules Sync) | quorel-sender - Arrete | "
          "Demarrer btn btn-sm btn-success",
          "line msg-quorel-sender []",
      })));
  EXPECT_EQ(eval(page, "getComputedStyle(document.querySelector('.service-dot.running')).backgroundColor"),
            "\"rgb(52, 211, 153)\"");
  EXPECT_EQ(eval(page, "document.querySelector('#page-services h2').textContent"),
            "\"Gestion des Services\"");
}

// Follows an action from the click through pkexec to the message, then through the delayed reload
// that removes the message.
TEST(ServicesScreen, ASuccessfulActionShowsItsMessageUntilTheListIsRebuilt) {
  ServicesRoot agent;
  PageHarness page(agent.options());
  open_services(page);
  // Counted before the click, so the reload after the action can be told from the load that opened
  // the screen.
  const size_t lists = page.handled("get_service_status");

  ASSERT_TRUE(page.click("#services-list .service-card:nth-child(3) button:nth-child(1)"));  // Redemarrer
  ASSERT_TRUE(page.wait_until("byId('msg-quorel-collecte-logs').textContent !== ''"));
  // The action reaches systemctl through pkexec, with the verb and then the unit name as
  // arguments.
  EXPECT_EQ(agent.pkexec_log(), "systemctl restart quorel-collecte-logs\n");
  EXPECT_EQ(
      eval(
          page,
          "(s => [byId('msg-quorel-collecte-logs').textContent, s.color, s.fontSize, s.paddingTop, "
          "s.paddingBottom, s.paddingLeft].join(' | '))(getComputedStyle(byId('msg-quorel-collecte-logs')))"),
      "\"Service quorel-collecte-logs redemarre | rgb(52, 211, 153) | 12px | 4px | 8px | 22px\"");
  EXPECT_EQ(page.handled("get_service_status"), lists);  // not before 2 seconds

  // About 2 s later the list is rebuilt, its message lines empty again.
  ASSERT_TRUE(wait_for_calls(page, "get_service_status", lists + 1));
  ASSERT_TRUE(page.wait_until("byId('msg-quorel-collecte-logs').textContent === ''"));

  ASSERT_TRUE(page.click("#services-list .service-card:nth-child(1) button"));  // Demarrer
  ASSERT_TRUE(page.wait_until("byId('msg-quorel-collecte-threats').textContent !== ''"));
  EXPECT_EQ(page.text("#msg-quorel-collecte-threats").value(), "Service quorel-collecte-threats demarre");
  ASSERT_TRUE(page.click("#services-list .service-card:nth-child(3) button:nth-child(2)"));  // Arreter
  ASSERT_TRUE(page.wait_until("byId('msg-quorel-collecte-logs').textContent !== ''"));
  EXPECT_EQ(page.text("#msg-quorel-collecte-logs").value(), "Service quorel-collecte-logs arrete");
  // All three actions are there in the order of the clicks, each recorded once.
  EXPECT_EQ(agent.pkexec_log(),
            "systemctl restart quorel-collecte-logs\nsystemctl start quorel-collecte-threats\n"
            "systemctl stop quorel-collecte-logs\n");
}

// A failure differs from a success in two ways: the message stays longer, and the list is not
// asked for again.
TEST(ServicesScreen, AFailedActionShowsTheErrorForFiveSecondsWithoutReloading) {
  ServicesRoot agent;
  // Replaces the succeeding pkexec. It writes to both streams, and the message below shows the two
  // texts joined by a space, standard output first.
  agent.root.stand_in("pkexec", "echo 'Request dismissed'; echo '<b>refus</b> & co' >&2; exit 126\n");
  PageHarness page(agent.options());
  open_services(page);
  const size_t lists = page.handled("get_service_status");

  ASSERT_TRUE(page.click("#services-list .service-card:nth-child(1) button"));
  ASSERT_TRUE(page.wait_until("byId('msg-quorel-collecte-threats').textContent !== ''"));
  // The last figure counts b elements in the list: 0 means that the error text was not read as
  // markup.
  EXPECT_EQ(eval(page,
                 "[byId('msg-quorel-collecte-threats').textContent, "
                 "getComputedStyle(byId('msg-quorel-collecte-threats')).color, "
                 "byId('services-list').querySelectorAll('b').length].join(' | ')"),
            "\"Request dismissed <b>refus</b> & co | rgb(248, 113, 113) | 0\"");
  // Longer than the 2 seconds after which a success reloads the list, so a reload made by mistake
  // would be counted by now.
  page.pump(2500ms);
  EXPECT_EQ(page.text("#msg-quorel-collecte-threats").value(), "Request dismissed <b>refus</b> & co");
  EXPECT_EQ(page.handled("get_service_status"), lists);
  // The line empties while the call count stays the same, so the page clears the message itself
  // and not by rebuilding the list.
  ASSERT_TRUE(page.wait_until("byId('msg-quorel-collecte-threats').textContent === ''"));
  EXPECT_EQ(page.handled("get_service_status"), lists);
}

// Each text that comes from a command, meaning the unit name, the label and the answer to an
// action, carries markup and must appear letter for letter.
TEST(ServicesScreen, UnitNamesAndLabelsWithMarkupStayText) {
  ServicesRoot agent;
  // Pasted into an inline handler, this name would close the string and the call and set __hit to
  // 1. The label below would set it to 2 if it were parsed as HTML, so the value tells which of
  // the two got through.
  const std::string odd = "x\"); window.__hit = 1; (\"<b>";
  agent.answers.value(
      "get_service_status",
      Json::array({Json{
          {"name", odd}, {"display_name", "<img src=x onerror=\"window.__hit=2\">"}, {"running", false}}}));
  // The handler below writes to this by reference, so it is declared before the page that calls
  // the handler.
  std::string asked;
  agent.answers.set("start_service_cmd", [&](const Json& args) -> Result<Json> {
    asked = to_compact(args);
    return Json("<i>parti</i>");
  });
  PageHarness page(agent.options());
  open_services(page);
  EXPECT_EQ(page.text("#services-list .service-name").value(), "<img src=x onerror=\"window.__hit=2\">");
  EXPECT_EQ(page.text("#services-list .service-unit").value(), odd + " - Arrete");

  // The service is not running, so the first button is the one that starts it.
  ASSERT_TRUE(page.click("#services-list button"));
  // The id contains quotes and brackets, which a "#..." selector could not take without escaping,
  // so the line is looked up with byId.
  ASSERT_TRUE(page.wait_until("byId(" + js_string("msg-" + odd) + ").textContent !== ''"));
  // The command receives the name unchanged, as its only argument.
  EXPECT_EQ(asked, to_compact(Json{{"serviceName", odd}}));
  EXPECT_EQ(eval(page, "byId(" + js_string("msg-" + odd) + ").textContent"), js_string("<i>parti</i>"));
  // An image reports its load error asynchronously, so a handler that should not exist gets time
  // to run before the check.
  page.pump(100ms);
  EXPECT_EQ(eval(page,
                 "document.querySelectorAll('#page-services img, #page-services b, #page-services i').length "
                 "+ ' ' + (window.__hit || 0)"),
            "\"0 0\"");
}

// Reads the three cards twice: first with two upload records and no rule sync, then the other way
// round.
TEST(ServicesScreen, SenderCardsShowEachUploadAndTheRuleSync) {
  ServicesRoot agent;
  const std::string when = "2026-03-01T08:00:00Z";
  agent.sender_status(Json{{"last_logs_send", send_result(true, "12 logs <ok>", when)},
                           {"last_threats_send", send_result(false, "HTTP 500", when)}});
  PageHarness page(agent.options());
  open_services(page);
  // The expected time comes from the page's own formatter, which keeps the test independent of the
  // time zone it runs in.
  const std::string time = eval(page, "formatTimestamp(" + js_string(when) + ")");
  // If the formatter returned its input, the comparisons below would pass with the raw timestamp,
  // so that is ruled out first.
  ASSERT_NE(time, js_string(when));
  const std::string cards =
      "Array.from(byId('sender-status').children).map(c => c.querySelector('.status-dot').className + ' | ' "
      "+ "
      "c.querySelector('.status-endpoint').textContent + ' | ' + "
      "c.querySelector('.status-message').textContent + "
      "' | ' + c.querySelector('.status-time').textContent)";
  // Turns the JSON text from eval into a plain string that can be joined to the expected lines.
  const std::string t = Json::parse(time).get<std::string>();
  // The dot follows the record: success gives ok, failure gives fail and a null record gives none,
  // with "-" in place of the time.
  EXPECT_EQ(eval(page, cards),
            to_compact(Json::array({
                "status-dot ok | POST /events | Logs systeme — 12 logs <ok> | " + t,
                "status-dot fail | POST /events/mirovane | Menaces detectees — HTTP 500 | " + t,
                "status-dot none | GET /rules/* | Sync Regles — Aucun envoi | -",
            })));
  EXPECT_EQ(eval(page,
                 "getComputedStyle(byId('sender-status').children[1].querySelector('.status-dot'))"
                 ".backgroundColor"),
            "\"rgb(248, 113, 113)\"");
  EXPECT_EQ(
      eval(page, "getComputedStyle(byId('sender-status').querySelector('.status-endpoint')).fontWeight"),
      "\"600\"");

  // A rule sync record has a card of its own; absent uploads read "Aucun envoi".
  agent.sender_status(Json{{"last_rules_sync", Json{{"timestamp", ""},
                                                    {"success", true},
                                                    {"sigma_count", 120},
                                                    {"yara_count", 4},
                                                    {"message", "OK"}}}});
  // Clicking the entry again reloads the screen although it is already open, and the new status
  // file is read.
  ASSERT_TRUE(page.click("[data-page='services']"));
  // "Sigma" appears on the third card only once it has a record, so it is a sure sign that the new
  // cards are in place.
  ASSERT_TRUE(page.wait_until("byId('sender-status').children[2].textContent.includes('Sigma')"));
  // The first two cards are back to "Aucun envoi" because the second call replaced the whole file.
  // An empty timestamp shows as "-", like an absent one.
  EXPECT_EQ(eval(page, cards),
            to_compact(Json::array({
                "status-dot none | POST /events | Logs systeme — Aucun envoi | -",
                "status-dot none | POST /events/mirovane | Menaces detectees — Aucun envoi | -",
                "status-dot ok | GET /rules/sigma + /rules/yara | Sigma: 120 | YARA: 4 — OK | -",
            })));
}

TEST(ServicesScreen, FailedListsGoToTheConsoleAndKeepWhatIsShown) {
  ServicesRoot agent;
  PageHarness page(agent.options());
  open_services(page);
  // The snapshot below covers both lists, so the sender cards must be complete too, not just the
  // services.
  ASSERT_TRUE(page.wait_until("byId('sender-status').children.length === 3"));
  const std::string before =
      eval(page, "byId('services-list').textContent + byId('sender-status').textContent");
  capture_console(page);
  agent.answers.failure("get_service_status", "systemctl absent");
  agent.answers.failure("get_sender_status", "statut illisible");
  ASSERT_TRUE(page.run("await loadServices();"));
  // The comparison is ordered: the sender's error has to be logged before the one from the
  // services.
  EXPECT_EQ(console_lines(page), Json::array({"error Sender status error: statut illisible",
                                              "error Services error: systemctl absent"}));
  // Neither failure empties its list; what the first load showed is still there.
  EXPECT_EQ(eval(page, "byId('services-list').textContent + byId('sender-status').textContent"), before);
}

// Checks the comparison of two versions first, then the test for a real update that builds on the
// running version.
TEST(UpdateCheck, OnlyAStrictlyNewerVersionCounts) {
  ServicesRoot agent;
  PageHarness page(agent.options());
  const struct {
    const char* candidate;
    const char* current;
    bool newer;
  } cases[] = {
      {"'2.4.0'", "'2.3.5'", true},   {"'2.3.5'", "'2.3.5'", false},    {"'2.3.10'", "'2.3.9'", true},
      {"'2.4'", "'2.4.0'", false},    {"'2.4.0-rc1'", "'2.3.5'", true}, {"'2.3.5-rc1'", "'2.3.5'", false},
      {"'v2.4.0'", "'2.3.5'", false}, {"''", "'2.3.5'", false},         {"null", "'2.3.5'", false},
      {"'2.4.0'", "''", true},        {"'0.0.1'", "undefined", true},   {"' +3.x.1 '", "'2.9'", true},
      {"'3'", "'2.99.99'", true},     {"'2.3.5.1'", "'2.3.5'", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(eval(page, std::string("versionPlusRecente(") + c.candidate + ", " + c.current + ")"),
              c.newer ? "true" : "false")
        << c.candidate << " against " << c.current;
  }

  // The running version is asked for until one is read, then kept.
  const size_t asked = page.handled("get_agent_version");
  // With the running version unreadable there is nothing to compare with, so even 0.1 counts as
  // newer. The failure is not kept, and the next call asks again.
  agent.answers.failure("get_agent_version", "absent");
  EXPECT_EQ(eval(page, "majReellementDisponible({update_available: true, latest_version: '0.1'})"), "true");
  // Gives the command back to the real table, so the comparisons below depend on the version the
  // agent reports: 2.3.5 must not be newer than it, and 2.3.6 must be.
  agent.answers.real("get_agent_version");
  EXPECT_EQ(eval(page, "majReellementDisponible({update_available: true, latest_version: '2.3.5'})"),
            "false");
  EXPECT_EQ(eval(page, "majReellementDisponible({update_available: true, latest_version: '2.3.6'})"), "true");
  // The flag has to be set as well: without it even 9.0 is no update.
  EXPECT_EQ(eval(page, "majReellementDisponible({update_available: false, latest_version: '9.0'})"), "false");
  EXPECT_EQ(eval(page, "majReellementDisponible(null)"), "false");
  // Exactly two calls: the one that failed and the one that succeeded. The checks after that use
  // the kept version.
  EXPECT_EQ(page.handled("get_agent_version"), asked + 2);
}

TEST(UpdateCard, TheSenderRecordIsUsedWhenItOffersANewerVersion) {
  ServicesRoot agent;
  agent.sender_status(Json{{"last_update_check", update_record(true, "2.4.0")}});
  PageHarness page(agent.options());
  // The count is taken after loading, so a check made by the pill would not be put down to the
  // card.
  const size_t server_checks = page.handled("check_update_cmd");
  open_services(page);
  ASSERT_TRUE(wait_card(page, kRecordOffer));
  // The record was enough: opening the screen did not ask the server.
  EXPECT_EQ(page.handled("check_update_cmd"), server_checks);
  EXPECT_EQ(eval(page, "Array.from(byId('update-actions').children).map(b => b.className)"),
            R"(["btn btn-sm btn-primary","btn btn-sm"])");
  EXPECT_EQ(eval(page, "getComputedStyle(byId('update-status')).color"), "\"rgb(79, 140, 247)\"");
}

// The record is flagged as an update but names 2.3.5, the running version, so each check here
// passes over it and goes on to the server.
TEST(UpdateCard, ServerAnswersDecideWhenTheRecordOffersNothingNewer) {
  ServicesRoot agent;
  agent.sender_status(Json{{"last_update_check", update_record(true, "2.3.5")}});
  PageHarness page(agent.options());
  const struct {
    Json answer;
    const char* card;
  } cases[] = {
      {check_answer(true, "2.3.5"), "update-status uptodate | v2.3.5 — A jour | Verifier"},
      {check_answer(false, "2.3.5", 0.0), "update-status uptodate | v2.3.5 — A jour | Verifier"},
      {check_answer(true, "2.4.1"),
       "update-status available | v2.4.1 disponible | Installer v2.4.1, Verifier"},
      {check_answer(true, "2.4.1", 0.0),
       "update-status available | v2.4.1 disponible | Installer v2.4.1, Verifier"},
      {check_answer(true, "2.4.1", 12.34),
       "update-status available | v2.4.1 disponible (12.3 MB) | Installer v2.4.1, Verifier"},
      {check_answer(true, "2.4.1<b>", 50.0),
       "update-status available | v2.4.1<b> disponible (50.0 MB) | Installer v2.4.1<b>, Verifier"},
  };
  // The first check runs into the default "no server" failure, so the loop starts from an error
  // card.
  open_services(page);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.card);
    agent.answers.value("check_update_cmd", c.answer);
    // The first two cases expect the same card. Emptying the status first keeps the wait from
    // matching the card of the round before. A size of null or 0 is left out, and 12.34 is shown
    // as 12.3.
    ASSERT_TRUE(page.run("byId('update-status').textContent = ''; checkUpdate();"));
    EXPECT_TRUE(wait_card(page, c.card)) << update_card(page);
  }
  // The last card names version "2.4.1<b>" in its status and its button, so a count of 0 shows
  // that both were set as text.
  EXPECT_EQ(eval(page, "byId('page-services').querySelectorAll('b').length"), "0");

  // A failed server check shows its text in the danger colour and keeps the buttons.
  agent.answers.failure("check_update_cmd", "Failed to check <for> updates");
  // This check starts from the card of the last case, whose install button must survive the
  // failure.
  click_update_button(page, "Verifier");
  EXPECT_TRUE(
      wait_card(page, "update-status error | Failed to check <for> updates | Installer v2.4.1<b>, Verifier"))
      << update_card(page);
  EXPECT_EQ(eval(page, "getComputedStyle(byId('update-status')).color"), "\"rgb(248, 113, 113)\"");
}

TEST(UpdateCard, WhileACheckRunsTheCardSaysSoAndKeepsItsButtons) {
  ServicesRoot agent;
  // Set before the page is made, because loading already sends a check. The hold stays in force
  // after a reply, so it catches the card's call as well.
  agent.held.hold("check_update_cmd");
  PageHarness page(agent.options());
  ASSERT_TRUE(wait_held(page, agent.held, "check_update_cmd"));  // the pill's
  // The pill's check is answered first, so that the next held call can only be the card's.
  agent.held.reject("check_update_cmd", "no server");
  // Leaves a known text and the error class on the card. If either were still there during the
  // check, the comparison below would fail.
  ASSERT_TRUE(
      page.run("byId('update-status').textContent = 'avant'; byId('update-status').className = "
               "'update-status error';"));
  open_services(page);
  ASSERT_TRUE(wait_held(page, agent.held, "check_update_cmd"));
  // The error class is gone and the button is still offered, unlike in a forced check, which
  // removes the buttons.
  EXPECT_EQ(update_card(page), "\"update-status | Verification... | Verifier\"");
  agent.held.resolve("check_update_cmd", check_answer(false, "2.3.5"));
  EXPECT_TRUE(wait_card(page, "update-status uptodate | v2.3.5 — A jour | Verifier"));
}

// Goes through four forced checks in a row, and the count at the end shows that none of them read
// the sender's record.
TEST(UpdateCard, AForcedCheckSkipsTheRecordAndOffersARetry) {
  ServicesRoot agent;
  agent.sender_status(Json{{"last_update_check", update_record(true, "2.4.0")}});
  // With the server's reply on hold, the first card can only come from the record.
  agent.held.hold("check_update_cmd");
  PageHarness page(agent.options());
  open_services(page);
  ASSERT_TRUE(wait_card(page, kRecordOffer));
  // Taken after the ordinary check that opened the screen, which did read the record.
  const size_t records = page.handled("get_sender_status");

  click_update_button(page, "Reverifier");
  ASSERT_TRUE(wait_held(page, agent.held, "check_update_cmd"));
  // A forced check empties the row of buttons until its answer arrives.
  EXPECT_EQ(update_card(page), "\"update-status | Verification... | \"");
  agent.held.reject("check_update_cmd", "Update check returned 404 Not Found");
  ASSERT_TRUE(wait_card(page, "update-status error | Update check returned 404 Not Found | Reessayer"));

  // A retry after a failed forced check is forced too: it goes to the server although the record
  // still offers 2.4.0.
  click_update_button(page, "Reessayer");
  ASSERT_TRUE(wait_held(page, agent.held, "check_update_cmd"));
  agent.held.resolve("check_update_cmd", check_answer(true, "2.5.0", 1.0));
  // An offer from the server shows its size and not "detectee automatiquement", and its second
  // button forces again.
  ASSERT_TRUE(
      wait_card(page, "update-status available | v2.5.0 disponible (1.0 MB) | Installer v2.5.0, Reverifier"));

  click_update_button(page, "Reverifier");
  ASSERT_TRUE(wait_held(page, agent.held, "check_update_cmd"));
  agent.held.resolve("check_update_cmd", check_answer(false, "2.3.5"));
  ASSERT_TRUE(wait_card(page, "update-status uptodate | v2.3.5 — A jour | Verifier"));
  // That "Verifier" forces again: the sender's record, which offers 2.4.0, is not read.
  click_update_button(page, "Verifier");
  ASSERT_TRUE(wait_held(page, agent.held, "check_update_cmd"));
  EXPECT_EQ(update_card(page), "\"update-status | Verification... | \"");
  agent.held.resolve("check_update_cmd", check_answer(false, "2.3.5"));
  ASSERT_TRUE(wait_card(page, "update-status uptodate | v2.3.5 — A jour | Verifier"));
  EXPECT_EQ(page.handled("get_sender_status"), records);
}

TEST(UpdateCard, AnInstallationClosesTheWindowTwoSecondsAfterItsAnswer) {
  ServicesRoot agent;
  agent.sender_status(Json{{"last_update_check", update_record(true, "2.4.0")}});
  agent.held.hold("install_update_cmd");
  PageHarness page(agent.options());
  open_services(page);
  ASSERT_TRUE(wait_card(page, kRecordOffer));
  // Replaces close with a counter, so the page stays open to be read and a second closing would be
  // noticed.
  ASSERT_TRUE(page.run("window.__closed = 0; window.close = () => { window.__closed += 1; };"));

  click_update_button(page, "Installer v2.4.0");
  ASSERT_TRUE(wait_held(page, agent.held, "install_update_cmd"));
  // The buttons are gone while the installation runs, so it cannot be started twice from the card.
  EXPECT_EQ(update_card(page),
            "\"update-status installing | Telechargement et installation en cours... | \"");
  EXPECT_EQ(eval(page, "getComputedStyle(byId('update-status')).color"), "\"rgb(251, 191, 36)\"");

  // Also when nothing was installed.
  agent.held.resolve("install_update_cmd", Json("Deja a jour"));
  ASSERT_TRUE(wait_card(page, "update-status installing | Deja a jour | "));
  // Still within the 2 seconds after the answer, so the user has time to read the message before
  // the window closes.
  page.pump(1500ms);
  EXPECT_EQ(eval(page, "window.__closed"), "0");
  ASSERT_TRUE(page.wait_until("window.__closed === 1"));
  // Waits longer than the delay once more, to show that the window is closed once and not
  // repeatedly.
  page.pump(2500ms);
  EXPECT_EQ(eval(page, "window.__closed"), "1");
}

TEST(UpdateCard, AFailedInstallationOffersANewCheck) {
  ServicesRoot agent;
  agent.sender_status(Json{{"last_update_check", update_record(true, "2.4.0")}});
  // The failure text contains markup, which must appear on the card as it was sent.
  agent.answers.failure("install_update_cmd", "Telechargement echoue: SHA256 mismatch: expected <a>, got b");
  PageHarness page(agent.options());
  open_services(page);
  ASSERT_TRUE(wait_card(page, kRecordOffer));
  ASSERT_TRUE(page.run("window.__closed = 0; window.close = () => { window.__closed += 1; };"));
  click_update_button(page, "Installer v2.4.0");
  ASSERT_TRUE(wait_card(page,
                        "update-status error | Telechargement echoue: SHA256 mismatch: expected <a>, got b | "
                        "Reessayer"));
  // Unlike the retry after a forced check, this one reads the sender's record again, exactly once,
  // and so returns to the offer that came from it.
  const size_t records = page.handled("get_sender_status");
  click_update_button(page, "Reessayer");  // a whole check again, the sender's record first
  ASSERT_TRUE(wait_card(page, kRecordOffer));
  EXPECT_EQ(page.handled("get_sender_status"), records + 1);
  // Just over the 2 seconds that follow a successful installation: a failed one must not close the
  // window.
  page.pump(2200ms);
  EXPECT_EQ(eval(page, "window.__closed"), "0");
}

// The pill's state once its first check has ended: "hidden" or the version shown.
std::string pill(PageHarness& page) {
  // The class is looked at first, because a hidden pill may still contain the text of an earlier
  // version.
  return eval(page,
              "byId('header-update-pill').classList.contains('hidden') ? 'hidden' : "
              "byId('header-update-version').textContent");
}

TEST(UpdatePill, ShowsOnlyAStrictlyNewerVersionFromTheRecordOrTheServer) {
  const struct {
    Json record;  // last_update_check, or null
    std::function<void(CommandAnswers&)> server;
    const char* shown;
  } cases[] = {
      {update_record(true, "2.4.0"),
       [](CommandAnswers& a) { a.value("check_update_cmd", check_answer(true, "9.0")); }, "\"v2.4.0\""},
      {update_record(true, "2.3.5"),
       [](CommandAnswers& a) { a.value("check_update_cmd", check_answer(true, "2.3.7")); }, "\"v2.3.7\""},
      {nullptr, [](CommandAnswers& a) { a.value("check_update_cmd", check_answer(true, "2.3.5")); },
       "\"hidden\""},
      {update_record(false, "2.4.0"), [](CommandAnswers& a) { a.failure("check_update_cmd", "down"); },
       "\"hidden\""},
  };
  // A newer version in the record wins, even over 9.0 from the server. A record that names the
  // running version leaves the choice to the server. The pill stays hidden if there is no record
  // and the server names the running version, or if the record is not flagged and the server
  // fails.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    // Each case has its own root and page, so no version or pill state carries over.
    ServicesRoot agent;
    agent.sender_status(Json{{"last_update_check", c.record}});
    // The answer is set before the page exists, because the pill is already checked while the page
    // loads.
    c.server(agent.answers);
    PageHarness page(agent.options());
    // Hidden is an expected result here and cannot be waited for. Awaiting a refresh gives a
    // definite point after which the pill can be read.
    ASSERT_TRUE(page.run("await refreshHeaderUpdatePill();"));
    EXPECT_EQ(pill(page), c.shown);
  }

  // Both sources failing hide a pill that was shown.
  ServicesRoot agent;
  // This root has no sender status file, so the offer can only come from the server.
  agent.answers.value("check_update_cmd", check_answer(true, "2.4.0"));
  PageHarness page(agent.options());
  ASSERT_TRUE(page.wait_until("!byId('header-update-pill').classList.contains('hidden')"));
  // The label and the version are separated by the white space of the markup, which is reduced to
  // single spaces before comparing.
  EXPECT_EQ(eval(page, "byId('header-update-pill').textContent.trim().split(/\\s+/).join(' ')"),
            "\"Mettre à jour v2.4.0\"");
  agent.answers.failure("get_sender_status", "illisible");
  agent.answers.failure("check_update_cmd", "down");
  // The pill is visible at this point, so the refresh must actively hide it and not just leave it
  // alone.
  ASSERT_TRUE(page.run("await refreshHeaderUpdatePill();"));
  EXPECT_EQ(pill(page), "\"hidden\"");
}

// The same command as on the update card, but from the pill neither a success nor a failure closes
// the window.
TEST(UpdatePill, InstallingFromThePillKeepsTheWindowOpen) {
  ServicesRoot agent;
  agent.answers.value("check_update_cmd", check_answer(true, "2.4.0"));
  agent.held.hold("install_update_cmd");
  PageHarness page(agent.options());
  ASSERT_TRUE(page.wait_until("!byId('header-update-pill').classList.contains('hidden')"));
  // Both functions are replaced by recorders. A real alert would stop the page until someone
  // dismissed it.
  ASSERT_TRUE(
      page.run("window.__closed = 0; window.close = () => { window.__closed += 1; };"
               "window.__alerts = []; window.alert = (t) => { window.__alerts.push(String(t)); };"));

  ASSERT_TRUE(page.click("#header-update-pill"));
  ASSERT_TRUE(wait_held(page, agent.held, "install_update_cmd"));
  // The pill disappears as soon as the command is sent, before there is an answer.
  EXPECT_EQ(pill(page), "\"hidden\"");
  agent.held.resolve("install_update_cmd",
                     Json("Installation de v2.4.0 en cours... L'application va redemarrer."));
  // Longer than the 2 seconds after which the update card closes the window, so a closing from
  // here would have been counted.
  page.pump(2500ms);
  EXPECT_EQ(eval(page,
                 "[byId('header-update-pill').classList.contains('hidden'), window.__closed, "
                 "window.__alerts.length]"),
            "[true,0,0]");

  // A failure shows the pill again with an alert.
  ASSERT_TRUE(page.run("byId('header-update-pill').classList.remove('hidden');"));
  // The successful round left the pill hidden, so the line above shows it by hand to make it
  // clickable again. The hold is still in force for this second installation.
  ASSERT_TRUE(page.click("#header-update-pill"));
  ASSERT_TRUE(wait_held(page, agent.held, "install_update_cmd"));
  agent.held.reject("install_update_cmd", "Check failed: Failed to check for updates");
  ASSERT_TRUE(page.wait_until("window.__alerts.length === 1"));
  // The alert puts "Update failed: " in front of the command's own text.
  EXPECT_EQ(eval(page, "[byId('header-update-pill').classList.contains('hidden'), window.__alerts[0]]"),
            "[false,\"Update failed: Check failed: Failed to check for updates\"]");
  // The version text was kept while the pill was hidden, so the same offer is back after the
  // failure.
  EXPECT_EQ(pill(page), "\"v2.4.0\"");
}

}  // namespace
}  // namespace quorel

// The configuration screen in the real web view: the password gate, the form
// filled from a real configuration file under a temporary root, the save
// through the real command table, the language switch of its toolbar and the
// failures shown on the gate's and the form's lines.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/text/sha256_hex.hpp"
#include "tests/page/fixtures/command_answers.hpp"
#include "tests/page/fixtures/page_steps.hpp"
#include "tests/page/support/page_harness.hpp"

namespace quorel {
namespace {

using testing::capture_console;
using testing::CommandAnswers;
using testing::console_lines;
using testing::eval;
using testing::js_string;
using testing::PageHarness;
using testing::PageOptions;
using testing::TempRoot;

// Six characters, exactly the gate field's maxLength that the first test reads back. The
// configuration file only ever gets its SHA-256, so the tests that type this value depend on the
// command hashing it the same way.
constexpr const char* kPassword = "Adm1n!";

// Serves both as input and as the base of the expected text after a save, so spacing and line
// order count. The numbers differ from the fallbacks the page sends (45 against 30, 8000 against
// 5000, 7200 against 3600), which lets a test tell a loaded value from a fallback.
std::string config_text(const std::string& password) {
  return "# Quorel agent\n"
         "[agent]\n"
         "name = \"host-1\"\n"
         "admin_password_hash = \"" +
         sha256_hex(password) +
         "\"\n"
         "\n"
         "[sender]\n"
         "server_url = \"https://edr.test/api/edr\"\n"
         "api_key = \"k-123\"\n"
         "verify_tls = false\n"
         "interval_seconds = 15\n"
         "batch_size = 250\n"
         "rules_sync_interval_seconds = 7200\n"
         "\n"
         "[logging]\n"
         "level = \"verbose\"  # not one of the form's levels\n"
         "\n"
         "[collecte_logs]\n"
         "enabled = true\n"
         "interval_seconds = 45\n"
         "max_events_per_pull = 8000\n"
         "\n"
         "[collecte_threats]\n"
         "sigma_enabled = true\n"
         "yara_enabled = false\n"
         "\n"
         "[collecte_threats.response]\n"
         "enabled = true\n"
         "prevention_enabled = false\n"
         "min_severity = \"high\"\n";
}

// A root holding the configuration file, the real command table behind
// optional canned answers, and the `fields` of every save the page sends.
struct ConfigRoot {
  // Must stay declared before the answers: members are built in order of declaration, and the
  // answers are constructed from this root.
  TempRoot root;
  CommandAnswers answers{root};
  std::vector<Json> saved;

  // The file is written in the constructor so that it already exists when a test builds its page
  // from options().
  ConfigRoot() { write_config(config_text(kPassword)); }

  void write_config(const std::string& text) const { root.write("etc/quorel/config.toml", text); }
  std::string config() const { return TempRoot::read(root.path() / "etc/quorel/config.toml"); }

  // The result points into this object: root is passed by address and the handler captures this.
  // The ConfigRoot therefore has to stay in place and outlive the page, which the tests get by
  // declaring agent before page.
  PageOptions options() {
    PageOptions o;
    o.root = &root;
    o.languages = {"fr-FR"};
    o.handler = [this, inner = answers.handler()](CommandRequest request) {
      // Read before the request is moved into the inner handler on the next line; afterwards its
      // args could no longer be relied on. The save is recorded whether or not the command then
      // accepts it.
      if (request.name == "save_config_fields") saved.push_back(request.args.value("fields", Json()));
      return inner(std::move(request));
    };
    return o;
  }
};

// Sets the value property directly, so no key or input event fires and maxLength does not cut the
// text. js_string quotes the text for the script. The assertion leaves this helper only, and the
// calling test runs on after a failure.
void type(PageHarness& page, const std::string& id, const std::string& text) {
  ASSERT_TRUE(page.run("byId('" + id + "').value = " + js_string(text) + ";"));
}

// Looks at the element's own hidden class and nothing else: an element inside a hidden parent
// still counts as shown. eval hands back JSON text, hence the comparison with the bare word true.
bool shown(PageHarness& page, const std::string& id) {
  return eval(page, "!byId('" + id + "').classList.contains('hidden')") == "true";
}

// The form as the user reads it: each control's value, a toggle as on/off.
std::string form(PageHarness& page) {
  // Controls are read in document order, so moving one in the page changes this string as well as
  // the constants compared with it. Hidden controls are included.
  return eval(page,
              "Array.from(byId('config-form').querySelectorAll('input, select')).map(e => "
              "e.type === 'checkbox' ? (e.checked ? 'on' : 'off') : e.value).join('|')");
}

// The inner quotes are there because eval returns a JSON string. The bar at the end is followed by
// the sixteenth control, the new-password field, which a load leaves empty.
constexpr const char* kFormFromFile =
    "\"https://edr.test/api/edr|k-123|off|on|45|8000|on|off|on|off|high|15|250|7200|verbose|\"";

// Waits for the screen to become active, not for a form load; a test that returns to an unlocked
// screen has to wait for the field values itself.
void open_screen(PageHarness& page) {
  ASSERT_TRUE(page.click("[data-page='config']"));
  ASSERT_TRUE(page.wait_until("byId('page-config').classList.contains('active')"));
}

// Types a password into the gate and waits for the check and the form's load.
void unlock(PageHarness& page, const std::string& password) {
  // Calls the page's function instead of clicking, so that the await covers both the check and the
  // load that follows. A refused password also ends normally here, which is why callers look at
  // the gate or the form afterwards.
  type(page, "config-password", password);
  ASSERT_TRUE(page.run("await unlockConfig();"));
}

TEST(ConfigScreen, GateRefusesAWrongPasswordAndOpensOnTheRightOne) {
  ConfigRoot agent;
  PageHarness page(agent.options());
  // Capturing starts before the screen is opened, so the empty list at the end of the test covers
  // the refusal as well as the successful unlock.
  capture_console(page);
  open_screen(page);
  EXPECT_TRUE(shown(page, "config-lock"));
  EXPECT_FALSE(shown(page, "config-form"));
  EXPECT_FALSE(shown(page, "config-lock-error"));
  // textContent is read whether or not an element is visible, so the text of the still hidden
  // error line is part of the list.
  EXPECT_EQ(eval(page,
                 "[...byId('config-lock').querySelectorAll('.config-lock-icon, p, button, "
                 "#config-lock-error')].map(e => e.textContent)"
                 ".concat(byId('config-password').placeholder, byId('config-password').maxLength)"),
            R"(["🔒","Entrez le mot de passe administrateur pour acceder a la configuration.",)"
            R"("Deverrouiller","Mot de passe incorrect","******",6])");
  ASSERT_TRUE(page.wait_until("document.activeElement === byId('config-password')"));

  // Enter checks the password as the button does; a refusal empties the field
  // and puts the focus back into it.
  type(page, "config-password", "wrong1");
  // The blur comes first so that the later focus check means something: without it the field could
  // simply have kept the focus it got on opening. The event has to bubble to reach a listener
  // placed on a parent.
  ASSERT_TRUE(
      page.run("const f = byId('config-password'); f.blur();"
               "f.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true}));"));
  ASSERT_TRUE(page.wait_until("!byId('config-lock-error').classList.contains('hidden')"));
  EXPECT_EQ(page.text("#config-lock-error").value(), "Mot de passe incorrect");
  EXPECT_EQ(eval(page, "byId('config-password').value"), "\"\"");
  EXPECT_EQ(eval(page, "document.activeElement.id"), "\"config-password\"");
  EXPECT_FALSE(shown(page, "config-form"));

  type(page, "config-password", kPassword);
  ASSERT_TRUE(page.click("#config-lock .btn-primary"));
  // The server address is empty until the load has filled the form, so a value here shows that
  // both the check and the load are over.
  ASSERT_TRUE(page.wait_until("byId('cfg-server-url').value !== ''"));
  EXPECT_FALSE(shown(page, "config-lock"));
  // The refusal above had made this line visible; a successful unlock has to hide it again.
  EXPECT_FALSE(shown(page, "config-lock-error"));
  EXPECT_TRUE(shown(page, "config-form"));
  EXPECT_EQ(form(page), kFormFromFile);
  EXPECT_EQ(page.text("#config-status").value(), "");

  // The password that opened the gate is left nowhere a later reader finds it.
  EXPECT_EQ(eval(page, "Object.keys(localStorage).join(',')"), "\"quorel.lang\"");
  // Both halves are needed: a value typed into an input is a property and does not appear in
  // outerHTML, while the markup search covers text and attributes outside the inputs.
  EXPECT_EQ(eval(page, "Array.from(document.querySelectorAll('input')).some(e => e.value.includes(" +
                           js_string(kPassword) + ")) || document.documentElement.outerHTML.includes(" +
                           js_string(kPassword) + ")"),
            "false");
  EXPECT_EQ(to_compact(console_lines(page)), "[]");
}

TEST(ConfigScreen, GateStaysOpenAcrossScreensUntilLocked) {
  ConfigRoot agent;
  PageHarness page(agent.options());
  open_screen(page);
  unlock(page, kPassword);
  // One load so far, made by the unlock. This is the base for the counts of 2 further down.
  ASSERT_EQ(page.handled("get_config_fields"), 1u);

  // Coming back reloads the form at once, without the gate.
  agent.write_config(config_text(kPassword) + "[sender]\nserver_url = \"https://other.test\"\n");
  ASSERT_TRUE(page.click("[data-page='dashboard']"));
  open_screen(page);
  // The text written above holds two [sender] tables. Seeing the second address proves that the
  // file was read again and that the later value wins.
  ASSERT_TRUE(page.wait_until("byId('cfg-server-url').value === 'https://other.test'"));
  EXPECT_EQ(page.handled("get_config_fields"), 2u);
  EXPECT_TRUE(shown(page, "config-form"));
  EXPECT_FALSE(shown(page, "config-lock"));

  ASSERT_TRUE(page.click("#config-form .btn-danger"));
  // Checked without a wait: the click on the lock button has switched the two panels by the time
  // it returns.
  EXPECT_TRUE(shown(page, "config-lock"));
  EXPECT_FALSE(shown(page, "config-form"));
  // Adding a string turns the boolean into text, and the brackets make an empty password visible
  // as [].
  EXPECT_EQ(eval(page, "configUnlocked + ' [' + byId('config-password').value + ']'"), "\"false []\"");

  // Leaves text in the field and takes the focus away, so the checks after coming back show that
  // opening a locked screen clears the field and focuses it.
  ASSERT_TRUE(page.run("byId('config-password').value = 'typed'; byId('config-password').blur();"));
  ASSERT_TRUE(page.click("[data-page='dashboard']"));
  open_screen(page);
  EXPECT_TRUE(shown(page, "config-lock"));
  EXPECT_EQ(eval(page, "byId('config-password').value"), "\"\"");
  ASSERT_TRUE(page.wait_until("document.activeElement === byId('config-password')"));
  // Still 2, since opening the screen while it is locked must not ask for the configuration.
  EXPECT_EQ(page.handled("get_config_fields"), 2u);
}

TEST(ConfigScreen, SaveSendsTheSixteenFieldsWithTheirFallbacksAndRewritesTheFile) {
  ConfigRoot agent;
  PageHarness page(agent.options());
  open_screen(page);
  unlock(page, kPassword);

  // Texts go as typed; an empty, unreadable or zero number sends its
  // fallback; a fraction is cut; a number beyond the spinner goes as typed.
  type(page, "cfg-api-key", " k 2 ");
  // Traced to the saved fields below: the empty interval becomes 30, the 0 events become 5000,
  // 12.9 becomes 12, 99999 stays, and abc becomes 3600.
  type(page, "cfg-logs-interval", "");
  type(page, "cfg-logs-max-events", "0");
  type(page, "cfg-sender-interval", "12.9");
  type(page, "cfg-sender-batch", "99999");
  type(page, "cfg-sender-rules-sync", "abc");
  ASSERT_TRUE(
      page.run("byId('cfg-yara-enabled').checked = true; byId('cfg-response-severity').value = 'low';"));
  ASSERT_TRUE(page.click("#config-form .btn-primary"));
  // The status line is empty before the click, so the first text in it is the outcome of this
  // save.
  ASSERT_TRUE(page.wait_until("byId('config-status').textContent !== ''"));

  EXPECT_EQ(page.text("#config-status").value(), "Configuration sauvegardee !");
  EXPECT_EQ(eval(page, "byId('config-status').className"), "\"config-status config-status-ok\"");
  // Stops the test when nothing was recorded, because the next check indexes the first entry.
  ASSERT_EQ(agent.saved.size(), 1u);
  // The comparison is on compact text, so it fixes the order of the keys too. An untouched
  // new-password field is still sent, as an empty string.
  EXPECT_EQ(to_compact(agent.saved[0]),
            R"({"server_url":"https://edr.test/api/edr","api_key":" k 2 ","verify_tls":false,)"
            R"("logs_enabled":true,"logs_interval":30,"logs_max_events":5000,"sigma_enabled":true,)"
            R"("yara_enabled":true,"response_enabled":true,"response_prevention":false,)"
            R"("response_severity":"low","sender_interval":12,"sender_batch":99999,)"
            R"("sender_rules_sync":3600,"log_level":"verbose","admin_password":""})");
  // The level that the list does not know goes back unchanged; the password
  // hash is left alone.
  std::string expected = config_text(kPassword);
  // Each pair replaces the first match only. "interval_seconds = 15" is met in [sender] and 45
  // occurs once, so the two intervals do not collide. The level pair includes the remark after the
  // value: a rewritten line loses it even when the value is the same, while the heading line of
  // the file survives.
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"api_key = \"k-123\"", "api_key = \" k 2 \""},
           {"interval_seconds = 15", "interval_seconds = 12"},
           {"batch_size = 250", "batch_size = 99999"},
           {"rules_sync_interval_seconds = 7200", "rules_sync_interval_seconds = 3600"},
           {"level = \"verbose\"  # not one of the form's levels", "level = \"verbose\""},
           {"interval_seconds = 45", "interval_seconds = 30"},
           {"max_events_per_pull = 8000", "max_events_per_pull = 5000"},
           {"yara_enabled = false", "yara_enabled = true"},
           {"min_severity = \"high\"", "min_severity = \"low\""}}) {
    // If a search text is no longer in config_text, find gives npos and replace throws
    // out_of_range, so an outdated pair cannot go unnoticed.
    expected.replace(expected.find(from), from.size(), to);
  }
  EXPECT_EQ(agent.config(), expected);

  // Without a new password the gate stays open; the message goes after 3 s
  // and "Recharger" shows what the file now holds.
  ASSERT_TRUE(page.wait_until("byId('config-status').textContent === ''"));
  EXPECT_EQ(eval(page, "configUnlocked"), "true");
  // The reload button is picked as the one that is neither primary nor danger; another plain
  // button in the form would make this selector ambiguous.
  ASSERT_TRUE(page.click("#config-form .btn:not(.btn-primary):not(.btn-danger)"));
  // The field was emptied above, and the save does not write the fallback back into it, so 30 can
  // only come from the file.
  ASSERT_TRUE(page.wait_until("byId('cfg-logs-interval').value === '30'"));
  EXPECT_EQ(form(page),
            "\"https://edr.test/api/edr| k 2 |off|on|30|5000|on|on|on|off|low|12|99999|3600|verbose|\"");
  // One load from the unlock and one from the reload button; the save itself triggers none.
  EXPECT_EQ(page.handled("get_config_fields"), 2u);
}

TEST(ConfigScreen, ANewPasswordIsSavedAndClosesTheGate) {
  ConfigRoot agent;
  PageHarness page(agent.options());
  open_screen(page);
  unlock(page, kPassword);

  type(page, "cfg-admin-password", "n3w");
  // All three values are read in the same script, right after the save resolves. That catches the
  // state before the gate closes: message shown, still unlocked, new password still in its field.
  EXPECT_EQ(eval(page,
                 "(async () => { await saveConfigFields(); return byId('config-status').textContent + '|' + "
                 "configUnlocked + '|' + byId('cfg-admin-password').value; })()"),
            "\"Configuration sauvegardee !|true|n3w\"");
  EXPECT_NE(agent.config().find("admin_password_hash = \"" + sha256_hex("n3w") + "\"\n"), std::string::npos);
  EXPECT_EQ(to_compact(agent.saved.at(0)["admin_password"]), "\"n3w\"");

  ASSERT_TRUE(page.wait_until("configUnlocked === false"));
  EXPECT_TRUE(shown(page, "config-lock"));
  EXPECT_FALSE(shown(page, "config-form"));
  // The lone bar means that both password fields were emptied when the gate closed.
  EXPECT_EQ(eval(page, "byId('config-password').value + '|' + byId('cfg-admin-password').value"), "\"|\"");

  // The hash in the file has changed, so the old password must now be refused before the new one
  // is tried.
  unlock(page, kPassword);
  EXPECT_EQ(page.text("#config-lock-error").value(), "Mot de passe incorrect");
  unlock(page, "n3w");
  EXPECT_TRUE(shown(page, "config-form"));
  // The save wrote back the values it had loaded, so only the hash differs and the form reads as
  // it did at first.
  EXPECT_EQ(form(page), kFormFromFile);
}

TEST(ConfigScreen, LanguageButtonsSwitchTheToolbarAtOnce) {
  ConfigRoot agent;
  PageHarness page(agent.options());
  open_screen(page);
  unlock(page, kPassword);
  // The active language buttons are an array turned into text: one gives fr, while two would show
  // as fr,en and fail the comparison.
  const std::string toolbar =
      "Array.from(document.querySelectorAll('.config-toolbar .btn')).map(b => b.textContent).join('|') + ' ' "
      "+ "
      "Array.from(document.querySelectorAll('.config-toolbar .lang-btn.active')).map(b => b.dataset.lang)";
  EXPECT_EQ(eval(page, toolbar), "\"Enregistrer|Recharger|Verrouiller fr\"");
  EXPECT_EQ(
      eval(page,
           "Array.from(document.querySelectorAll('.lang-btn')).map(b => b.textContent + ' ' + b.title)"),
      R"(["🇫🇷 FR Français","🇬🇧 EN English"])");

  ASSERT_TRUE(page.click(".lang-btn[data-lang='en']"));
  // Read straight after the click, so the labels have to change within the click itself, without a
  // reload.
  EXPECT_EQ(eval(page, toolbar), "\"Save changes|Reload|Lock en\"");
  EXPECT_EQ(eval(page, "localStorage.getItem('quorel.lang')"), "\"en\"");
  ASSERT_TRUE(page.click(".lang-btn[data-lang='fr']"));
  EXPECT_EQ(eval(page, toolbar), "\"Enregistrer|Recharger|Verrouiller fr\"");
  EXPECT_EQ(eval(page, "localStorage.getItem('quorel.lang')"), "\"fr\"");
}

TEST(ConfigScreen, FailuresShowTheirTextsAsText) {
  ConfigRoot agent;
  // The text carries a tag and an ampersand so that it reads differently if the page puts it in as
  // markup.
  agent.answers.failure("check_config_password", "<b>bus</b> & down");
  PageHarness page(agent.options());
  open_screen(page);

  // A failed check shows its text on the gate's line; the field keeps its text.
  unlock(page, kPassword);
  EXPECT_EQ(page.text("#config-lock-error").value(), "<b>bus</b> & down");
  EXPECT_EQ(eval(page, "byId('config-password').value"), js_string(kPassword));
  // If the text were parsed as HTML, a b element would appear in the screen; zero shows it went in
  // as plain text.
  EXPECT_EQ(eval(page, "document.querySelectorAll('#page-config b').length"), "0");

  // The page was built with the handler taken earlier, yet this change reaches it, so answers can
  // be switched while a page is open.
  agent.answers.real("check_config_password");
  unlock(page, kPassword);
  ASSERT_TRUE(shown(page, "config-form"));

  // A negative number goes as typed and the command refuses it; the file stays.
  type(page, "cfg-logs-interval", "-5");
  // Zero is swapped for its fallback before sending, but -5 is passed on and fails when the
  // command reads it as an unsigned number.
  ASSERT_TRUE(page.click("#config-form .btn-primary"));
  ASSERT_TRUE(page.wait_until("byId('config-status').textContent !== ''"));
  EXPECT_EQ(page.text("#config-status").value(),
            "Erreur: invalid args `fields` for command `save_config_fields`: invalid value: integer `-5`, "
            "expected u64");
  EXPECT_EQ(eval(page, "byId('config-status').className"), "\"config-status config-status-error\"");
  // The whole file is compared, so a refused save may not even rewrite it with equal values.
  EXPECT_EQ(agent.config(), config_text(kPassword));

  // A reload refused by the command (the password changed meanwhile) keeps
  // the form and the last colour.
  agent.write_config(config_text("other"));
  ASSERT_TRUE(page.run("await loadConfigFields();"));
  EXPECT_EQ(page.text("#config-status").value(), "Erreur: Mot de passe incorrect");
  EXPECT_EQ(eval(page, "byId('config-status').className"), "\"config-status config-status-error\"");
  // The -5 was never saved, and the file holds 45. Finding it still in the field shows that the
  // refused reload left the form untouched.
  EXPECT_EQ(eval(page, "byId('cfg-logs-interval').value + ' ' + byId('cfg-server-url').value"),
            "\"-5 https://edr.test/api/edr\"");

  agent.answers.failure("get_config_fields", "<i>gone</i>");
  ASSERT_TRUE(page.run("await loadConfigFields();"));
  EXPECT_EQ(page.text("#config-status").value(), "Erreur: <i>gone</i>");
  EXPECT_EQ(eval(page, "document.querySelectorAll('#page-config i').length"), "0");
}

}  // namespace
}  // namespace quorel

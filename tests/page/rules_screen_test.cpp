// The rules screen in the real web view: the installed rule files read by the
// real command table from rule directories under a temporary root, and the
// synchronisation, answered by the test.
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

// A root whose configuration names its own two rule directories.
struct RulesRoot {
  // Declared first because the members below are initialised from it in this order. It is also
  // destroyed last, so the answers and held replies go before the root does.
  TempRoot root;
  std::filesystem::path sigma = root.path() / "rules/sigma";
  std::filesystem::path yara = root.path() / "rules/yara";
  CommandAnswers answers{root};
  HeldReplies held;

  RulesRoot() {
    // The installed configuration points at the two directories above, so the lists on the screen
    // are exactly what a test writes there.
    root.write("etc/quorel/config.toml", "[collecte_threats]\nsigma_rules_path = \"" + sigma.string() +
                                             "\"\nyara_rules_path = \"" + yara.string() + "\"\n");
    // Both directories exist but are empty, so a test that adds no file sees zero and not a
    // missing directory.
    std::filesystem::create_directories(sigma);
    std::filesystem::create_directories(yara);
    // The page asks for updates by itself when it loads. A fixed failure keeps that call out of
    // the way of the rules tests.
    answers.failure("check_update_cmd", "no server");
    // The reply stays pending until the test resolves or rejects it, which lets the busy state of
    // the button be read in between.
    held.hold("sync_rules_cmd");
  }

  // The options point into this object, so a RulesRoot has to outlive the page made from it. The
  // tests declare it before the PageHarness for that reason.
  PageOptions options() {
    PageOptions o;
    o.root = &root;
    // A command under hold stops at the held replies; the others pass on to the answers behind
    // them.
    o.handler = held.in_front_of(answers.handler());
    o.languages = {"fr-FR"};
    return o;
  }
};

// The figures and both lists: "sigma count | yara count | items | items".
const char kScreen[] =
    "[byId('rules-sigma-count').textContent, byId('rules-yara-count').textContent, "
    "Array.from(byId('rules-sigma-list').children).map(li => li.textContent).join(','), "
    "Array.from(byId('rules-yara-list').children).map(li => li.textContent).join(',')].join(' | ')";

// The toolbar: "button text, disabled | status text | status colour".
const char kToolbar[] =
    "[byId('sync-btn').textContent + (byId('sync-btn').disabled ? ' (disabled)' : ''), "
    "byId('rules-status').textContent, getComputedStyle(byId('rules-status')).color].join(' | ')";

// Covers the first load and a reload by hand, with names chosen to test filtering, order and
// escaping.
TEST(RulesScreen, ListsTheInstalledFilesInOrder) {
  RulesRoot agent;
  // Written out of order on purpose. Both .yml and .yaml count as Sigma rules and notes.txt does
  // not, so four files give a count of 3.
  for (const char* name : {"b.yml", "a.yaml", "<b>c & d.yml", "notes.txt"})
    agent.root.write(agent.sigma / name, "x");
  agent.root.write(agent.yara / "m.yar", "rule m {}");
  PageHarness page(agent.options());
  // Before the screen is opened the counts read "-", not "0". The waits below rely on that to tell
  // a finished load from one that has not run.
  EXPECT_EQ(eval(page, kScreen), "\"- | - |  | \"");
  EXPECT_EQ(eval(page, kToolbar), "\"Synchroniser depuis le serveur |  | rgb(228, 230, 235)\"");

  ASSERT_TRUE(page.click("[data-page='rules']"));
  ASSERT_TRUE(page.wait_until("byId('rules-sigma-count').textContent !== '-'"));
  // The order follows the character codes: "<" (0x3C) comes before "a" (0x61). The result of eval
  // is JSON text, so js_string quotes the expected value the same way.
  EXPECT_EQ(eval(page, kScreen), js_string("3 | 1 | <b>c & d.yml,a.yaml,b.yml | m.yar"));
  // No b element exists, so the name "<b>c & d.yml" went in as text and not as markup.
  EXPECT_EQ(eval(page, "byId('page-rules').querySelectorAll('b').length"), "0");
  EXPECT_EQ(eval(page, "getComputedStyle(byId('rules-sigma-list').firstChild).fontFamily"),
            "\"\\\"Cascadia Code\\\", Consolas, monospace\"");
  EXPECT_EQ(eval(page, "getComputedStyle(byId('rules-sigma-list')).maxHeight"), "\"400px\"");

  // "Rafraichir" reads the directories again; an empty one shows "Aucun fichier".
  std::filesystem::remove(agent.yara / "m.yar");
  // The refresh button is found as the toolbar button that is not the synchronisation one.
  ASSERT_TRUE(page.click("#page-rules .toolbar .btn:not(#sync-btn)"));
  ASSERT_TRUE(page.wait_until("byId('rules-yara-count').textContent === '0'"));
  // The placeholder is itself a list item, so the count shows 0 while the list has one child.
  EXPECT_EQ(eval(page, kScreen), js_string("3 | 0 | <b>c & d.yml,a.yaml,b.yml | Aucun fichier"));
  EXPECT_EQ(eval(page, "getComputedStyle(byId('rules-yara-list').firstChild).color"),
            "\"rgb(139, 143, 163)\"");
}

// An empty directory is a valid answer: the counts move from "-" to "0" and each list gets its
// placeholder.
TEST(RulesScreen, EmptyDirectoriesShowZeroAndNoFile) {
  RulesRoot agent;
  PageHarness page(agent.options());
  ASSERT_TRUE(page.click("[data-page='rules']"));
  ASSERT_TRUE(page.wait_until("byId('rules-sigma-count').textContent !== '-'"));
  EXPECT_EQ(eval(page, kScreen), "\"0 | 0 | Aucun fichier | Aucun fichier\"");
}

TEST(RulesScreen, AFailedListGoesToTheConsoleAndKeepsTheScreen) {
  RulesRoot agent;
  agent.root.write(agent.sigma / "a.yml", "x");
  PageHarness page(agent.options());
  ASSERT_TRUE(page.click("[data-page='rules']"));
  ASSERT_TRUE(page.wait_until("byId('rules-sigma-count').textContent === '1'"));
  // Capturing starts after the first good load, so the exact comparison below sees only what the
  // failing call logs.
  capture_console(page);
  agent.answers.failure("get_rules_info", "Cannot read config: <denied>");
  // Awaiting loadRules makes sure its error line is written before the console is read.
  ASSERT_TRUE(page.run("await loadRules();"));
  EXPECT_EQ(console_lines(page), Json::array({"error Rules error: Cannot read config: <denied>"}));
  EXPECT_EQ(eval(page, kScreen), "\"1 | 0 | a.yml | Aucun fichier\"");
}

// One page goes through all the outcomes in turn, so each round also shows that nothing is left
// over from the one before.
TEST(RulesSync, ShowsTheOutcomeAndGivesTheButtonBack) {
  RulesRoot agent;
  PageHarness page(agent.options());
  ASSERT_TRUE(page.click("[data-page='rules']"));
  // The load that opening the screen starts must be over before calls are counted, or it could be
  // taken for a reload.
  ASSERT_TRUE(page.wait_until("byId('rules-sigma-count').textContent === '0'"));

  const struct {
    bool success;
    Json answer;  // the answer, or the failure text
    const char* toolbar;
  } cases[] = {
      {true, Json{{"sigma_downloaded", 12}, {"yara_downloaded", 3}, {"errors", Json::array()}},
       "Synchroniser depuis le serveur | Sigma: 12 regles, YARA: 3 regles | rgb(52, 211, 153)"},
      {true,
       Json{
           {"sigma_downloaded", 2},
           {"yara_downloaded", 0},
           {"errors", Json::array({"yara: Rules fetch returned 500 Internal Server Error", "<b>x</b> & y"})}},
       "Synchroniser depuis le serveur | Sigma: 2 regles, YARA: 0 regles | Erreurs: yara: Rules fetch "
       "returned "
       "500 Internal Server Error ; <b>x</b> & y | rgb(251, 191, 36)"},
      {false, Json("Config error: Cannot read config: <none>"),
       "Synchroniser depuis le serveur | Config error: Cannot read config: <none> | rgb(248, 113, 113)"},
  };
  // Green stands for an answer without errors, amber for an answer that lists some, joined with "
  // ; ", and red for a rejected command.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toolbar);
    // Files that appeared meanwhile show after a successful synchronisation.
    agent.root.write(agent.sigma / "new.yml", "x");
    // Taken before the click, so that lists + 1 means exactly one reload caused by the
    // synchronisation.
    const size_t lists = page.handled("get_rules_info");
    ASSERT_TRUE(page.click("#sync-btn"));
    ASSERT_TRUE(wait_held(page, agent.held, "sync_rules_cmd"));
    // In the second and third rounds this also shows that the earlier status text and its colour
    // are cleared when a synchronisation starts.
    EXPECT_EQ(eval(page, kToolbar), "\"Synchronisation... (disabled) |  | rgb(228, 230, 235)\"");
    if (c.success) {
      agent.held.resolve("sync_rules_cmd", c.answer);
    } else {
      agent.held.reject("sync_rules_cmd", c.answer.get<std::string>());
    }
    ASSERT_TRUE(page.wait_until("!byId('sync-btn').disabled"));
    EXPECT_EQ(eval(page, kToolbar), js_string(c.toolbar));
    if (c.success) {
      // The list is waited for separately, because the button may be enabled before the reloaded
      // files are shown.
      ASSERT_TRUE(page.wait_until("byId('rules-sigma-list').textContent === 'new.yml'"));
      EXPECT_EQ(page.handled("get_rules_info"), lists + 1);
    } else {
      // Nothing signals a reload that does not happen, so a stray one gets 200 ms to turn up.
      page.pump(200ms);
      EXPECT_EQ(page.handled("get_rules_info"), lists);
    }
    // Removing the file and reloading empties the list again. Otherwise "new.yml" would still be
    // there in the next round and the wait for it would pass without a reload.
    std::filesystem::remove(agent.sigma / "new.yml");
    ASSERT_TRUE(page.run("await loadRules();"));
  }
  EXPECT_EQ(eval(page, "byId('page-rules').querySelectorAll('b').length"), "0");
}

}  // namespace
}  // namespace quorel

// The page frame in the real web view: the sidebar and its navigation, the
// dictionary and the stored language, the shared formatting and pager
// helpers, answer texts entering as text, the footer version and the
// dashboard poll.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/core/version.hpp"
#include "tests/page/fixtures/command_answers.hpp"
#include "tests/page/fixtures/page_steps.hpp"
#include "tests/page/support/page_harness.hpp"

namespace quorel {
namespace {

using testing::CommandAnswers;
using testing::eval;
using testing::js_string;
using testing::PageHarness;
using testing::PageOptions;
using testing::TempRoot;

// The list has one name for each handled call, repeats included, so the result is the number of
// calls since the page was built.
size_t count_of(const std::vector<std::string>& names, const std::string& name) {
  size_t n = 0;
  for (const auto& each : names) n += each == name ? 1 : 0;
  return n;
}

// Runs the main loop until `name` has reached the command handler `n` times.
bool wait_for_calls(PageHarness& page, const std::string& name, size_t n) {
  // Up to 500 turns of 20 ms, about 10 seconds of pumping before giving up. Pumping matters: calls
  // from the page arrive through the main loop, so a plain sleep would never see them.
  for (int i = 0; i < 500 && count_of(page.handled(), name) < n; ++i)
    page.pump(std::chrono::milliseconds(20));
  // n is a total since the start, not a number of new calls, so callers add to a count taken
  // earlier. More calls than asked for also pass, which allows for a dashboard poll in between.
  return count_of(page.handled(), name) >= n;
}

TEST(PageFrame, SidebarHoldsTheSevenEntriesInOrder) {
  PageHarness page;
  // Each entry gives its screen name, its link target, its icon and its dictionary key, so a
  // swapped icon or key fails as well as a changed order.
  EXPECT_EQ(
      eval(page,
           "Array.from(document.querySelectorAll('.sidebar-nav a')).map(a => [a.getAttribute('data-page'), "
           "a.getAttribute('href'), a.querySelector('.nav-icon').textContent, "
           "a.querySelector('[data-i18n]').getAttribute('data-i18n')])"),
      R"j([["dashboard","#","⌂","nav.dashboard"],["logs","#","≣","nav.logs"],)j"
      R"j(["threats","#","⚠","nav.threats"],["services","#","⚙","nav.services"],)j"
      R"j(["rules","#","⚑","nav.rules"],["config","#","✎","nav.config"],)j"
      R"j(["support","#","⚙","nav.support"]])j");
  // The sections carry the names of the entries with page- in front; the navigation tests build
  // their ids from that pairing.
  EXPECT_EQ(eval(page, "Array.from(document.querySelectorAll('section.page')).map(s => s.id)"),
            R"j(["page-dashboard","page-logs","page-threats","page-services","page-rules","page-config",)j"
            R"j("page-support"])j");
  EXPECT_EQ(eval(page, "document.querySelector('.nav-item.active').getAttribute('data-page')"),
            "\"dashboard\"");
  EXPECT_EQ(eval(page, "byId('sidebar-version').textContent + '|' + document.title"),
            "\"v2.3.5|Quorel EDR Agent\"");
}

TEST(PageFrame, NavigationShowsOneScreenAndRunsItsLoaderOnEveryClick) {
  PageHarness page;
  // The entries are links to #. Comparing the address at the end shows that a click does not
  // follow the link.
  const std::string start_address = eval(page, "location.href");
  // The dashboard comes last because it is the screen shown at the start; after two others, its
  // first click is a real change.
  const std::vector<std::pair<std::string, std::string>> screens = {
      {"logs", "get_recent_logs"}, {"threats", "get_recent_threats"}, {"dashboard", "get_dashboard"}};
  for (const auto& [screen, command] : screens) {
    SCOPED_TRACE(screen);
    // Taken before the click, so that the calls made at page start are not counted as the click's
    // own.
    const size_t before = count_of(page.handled(), command);
    ASSERT_TRUE(page.click("[data-page='" + screen + "']"));
    EXPECT_TRUE(
        page.wait_until("document.querySelectorAll('.page.active').length === 1 && "
                        "byId('page-" +
                        screen + "').classList.contains('active')"));
    EXPECT_EQ(
        eval(page, "Array.from(document.querySelectorAll('.nav-item.active')).map(a => a.dataset.page)"),
        "[\"" + screen + "\"]");
    EXPECT_EQ(eval(page, "getComputedStyle(byId('page-" + screen + "')).display"), "\"flex\"");
    // All screens minus those with display none must leave one. This goes by the computed style,
    // so it also notices a style rule that shows a screen without the active class.
    EXPECT_EQ(eval(page,
                   "document.querySelectorAll('.page').length - "
                   "Array.from(document.querySelectorAll('.page')).filter(s => "
                   "getComputedStyle(s).display === 'none').length"),
              "1");
    EXPECT_TRUE(wait_for_calls(page, command, before + 1));
    // The entry already shown reloads its screen.
    ASSERT_TRUE(page.click("[data-page='" + screen + "']"));
    // Two more than before the first click: one load for each of the two clicks.
    EXPECT_TRUE(wait_for_calls(page, command, before + 2));
  }
  // The screens without a loader of their own yet still switch.
  for (const std::string screen : {"services", "rules", "config", "support"}) {
    // No command is awaited for these four; the active class is read right after the click, as the
    // switch happens within it.
    ASSERT_TRUE(page.click("[data-page='" + screen + "']"));
    EXPECT_EQ(eval(page, "Array.from(document.querySelectorAll('.page.active')).map(s => s.id)"),
              "[\"page-" + screen + "\"]");
  }
  EXPECT_EQ(eval(page, "location.href"), start_address);
}

TEST(PageFrame, DashboardIsPolledOnlyWhileShown) {
  PageHarness page;
  // The first load has to arrive before the screen is left, otherwise it could come in later and
  // be taken for a poll of the hidden screen.
  ASSERT_TRUE(wait_for_calls(page, "get_dashboard", 1));
  ASSERT_TRUE(page.click("[data-page='logs']"));
  page.pump(std::chrono::milliseconds(200));  // a poll sent just before the click may still arrive
  const size_t hidden_before = count_of(page.handled(), "get_dashboard");
  // Long enough for at least one poll, as the end of this test proves with the same wait on the
  // visible dashboard. An unchanged count therefore means that polling is held back.
  page.pump(std::chrono::milliseconds(5600));
  EXPECT_EQ(count_of(page.handled(), "get_dashboard"), hidden_before);

  ASSERT_TRUE(page.click("[data-page='dashboard']"));
  ASSERT_TRUE(wait_for_calls(page, "get_dashboard", hidden_before + 1));
  page.pump(std::chrono::milliseconds(5600));
  // Two or more: one call from the click itself and at least one poll during the wait.
  EXPECT_GE(count_of(page.handled(), "get_dashboard"), hidden_before + 2);
}

// The texts that follow the language, read from the document.
constexpr const char* kTranslated =
    "[byId('global-search').placeholder].concat(Array.from(document.querySelectorAll('[data-i18n]'))"
    ".map(e => e.textContent)).join('|')";

// The search placeholder comes first, then the keyed elements in document order. The last three
// labels belong to the configuration toolbar, which is read although its screen is hidden.
constexpr const char* kFrench =
    "\"Rechercher ressources, adresses IP, hashes...|Tableau de bord|Journaux|Menaces|Gestion des services|"
    "Règles de détection|Configuration|Support|Mettre à jour|Notifications|Aucune menace récente|"
    "Voir toutes les menaces →|Enregistrer|Recharger|Verrouiller\"";
// Same order as the French list; a new keyed element in the page needs its text at the same
// position in both.
constexpr const char* kEnglish =
    "\"Search resources, IP addresses, hashes...|Dashboard|Logs window|Threats|Services management|"
    "Detection rules|Configuration|Support|Update|Notifications|No recent threats|See all threats →|"
    "Save changes|Reload|Lock\"";

TEST(PageDictionary, FirstStartFollowsTheWebViewLanguageAndStoresIt) {
  // The region is ignored, so fr-CA gives French, and a language without a dictionary, such as
  // de-DE, gives English. The stored column holds the value in localStorage and then the one in
  // use.
  const struct {
    const char* language;
    const char* texts;
    const char* stored;
  } cases[] = {{"fr-CA", kFrench, "\"fr fr\""}, {"de-DE", kEnglish, "\"en en\""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    PageOptions options;
    options.languages = {c.language};
    // A new page for each case. No data directory is shared, so the fr stored by the first case
    // does not decide the second.
    PageHarness page(options);
    EXPECT_EQ(eval(page, kTranslated), c.texts);
    EXPECT_EQ(eval(page, "localStorage.getItem('quorel.lang') + ' ' + window._i18n_lang"), c.stored);
    // Titles carry no key and stay as they are.
    EXPECT_EQ(eval(page,
                   "Array.from(document.querySelectorAll('.page-title')).slice(0, 3).map(h => "
                   "h.textContent).join('|')"),
              "\"Dashboard|Logs Systeme|Menaces\"");
  }
}

TEST(PageDictionary, StoredLanguageDecidesFromThenOn) {
  TempRoot root;
  // Both pages use this directory, which is what carries localStorage from the first to the
  // second.
  const auto storage = root.path() / "web-data";
  {
    // The inner block ends the first page before the second one opens the same storage.
    PageOptions options;
    options.root = &root;
    options.data_dir = storage;
    options.languages = {"fr-FR"};
    PageHarness page(options);
    EXPECT_EQ(eval(page, "localStorage.getItem('quorel.lang')"), "\"fr\"");
  }
  PageOptions options;
  options.root = &root;
  options.data_dir = storage;
  // German alone would give English, as the test above shows, so French texts here can only come
  // from the stored value.
  options.languages = {"de-DE"};
  PageHarness page(options);
  EXPECT_EQ(eval(page, kTranslated), kFrench);
}

TEST(PageDictionary, OnlyExactStoredValuesCountAndUnknownLanguagesGiveEnglish) {
  PageOptions options;
  options.languages = {"fr-FR"};
  PageHarness page(options);
  // A stored value other than exactly "fr" or "en" is ignored: the web view's
  // language decides and is stored in its place.
  for (const std::string stored : {"EN", "en ", "de", ""}) {
    SCOPED_TRACE(stored);
    // A comma expression: it stores the value, runs the start-up choice again and returns what is
    // stored and in use. One page can thus go through all the values without being reopened.
    EXPECT_EQ(eval(page, "(localStorage.setItem('quorel.lang', " + js_string(stored) +
                             "), initI18n(), localStorage.getItem('quorel.lang') + ' ' + window._i18n_lang)"),
              "\"fr fr\"");
  }
  // The web view is still French, so this shows that an exact stored value wins over it.
  EXPECT_EQ(eval(page, "(localStorage.setItem('quorel.lang', 'en'), initI18n(), window._i18n_lang)"),
            "\"en\"");
  EXPECT_EQ(eval(page, kTranslated), kEnglish);

  for (const std::string lang : {"de", "FR", ""}) {
    SCOPED_TRACE(lang);
    // Unlike initI18n, setLang does not fall back to the web view's language: an unknown value
    // gives English and stores en. Setting fr first makes sure that the en was not left over from
    // the previous turn.
    EXPECT_EQ(eval(page, "(setLang('fr'), setLang(" + js_string(lang) +
                             "), [window._i18n_lang, localStorage.getItem('quorel.lang'), "
                             "byId('notifications-see-all').textContent])"),
              R"j(["en","en","See all threats →"])j");
  }
  EXPECT_EQ(eval(page, "(setLang('fr'), byId('global-search').placeholder)"),
            "\"Rechercher ressources, adresses IP, hashes...\"");
}

TEST(PageHelpers, FormatNumberAndLevelName) {
  PageHarness page;
  // Below 1000 the number is shown as it is. The unit is chosen before rounding, so 999999 becomes
  // 999.999 and then 1000.0K instead of 1.0M. Halves go up: 1250000 is 1.25 and shows as 1.3M.
  const std::vector<std::pair<std::string, std::string>> numbers = {
      {"0", "0"},          {"999", "999"},        {"1000", "1.0K"},    {"1050", "1.1K"},
      {"1500", "1.5K"},    {"999999", "1000.0K"}, {"1000000", "1.0M"}, {"1250000", "1.3M"},
      {"2000000", "2.0M"}, {"1350000", "1.4M"}};
  for (const auto& [n, text] : numbers) {
    EXPECT_EQ(eval(page, "formatNumber(" + n + ")"), "\"" + text + "\"") << n;
  }
  // Whatever is not a number from 1 to 5 is named AUDIT, including the string '1', which is not
  // converted.
  const std::vector<std::pair<std::string, std::string>> levels = {
      {"0", "AUDIT"},   {"1", "CRITICAL"}, {"2", "ERROR"},   {"3", "WARNING"}, {"4", "INFO"},
      {"5", "VERBOSE"}, {"6", "AUDIT"},    {"255", "AUDIT"}, {"'1'", "AUDIT"}, {"null", "AUDIT"}};
  for (const auto& [level, name] : levels) {
    EXPECT_EQ(eval(page, "levelName(" + level + ")"), "\"" + name + "\"") << level;
  }
}

TEST(PageHelpers, FormatTimestampAndEscape) {
  PageHarness page;
  // Empty values give a dash and an unreadable date comes back unchanged. The day goes first, so
  // 2025-11-03 shows as 03/11/2025, and the .125 of a second is dropped.
  const std::vector<std::pair<std::string, std::string>> stamps = {
      {"''", "-"},
      {"null", "-"},
      {"undefined", "-"},
      {"'pas une date'", "pas une date"},
      // No zone: read in the machine's own zone, so shown with the same figures.
      {"'2025-01-15T10:30:05'", "15/01/2025 10:30:05"},
      {"'2025-11-03T23:04:09.125'", "03/11/2025 23:04:09"}};
  for (const auto& [ts, text] : stamps) {
    EXPECT_EQ(eval(page, "formatTimestamp(" + ts + ")"), js_string(text)) << ts;
  }
  // Covers the five characters that matter in HTML text and attributes. The ampersand must be
  // replaced before the others, or the entities just produced would be escaped again.
  EXPECT_EQ(eval(page, "escapeHtmlNotif(" + js_string("<b>\"Tom\" & 'Jerry'</b>") + ")"),
            js_string("&lt;b&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/b&gt;"));
  // Only null and undefined become empty; 0 has to stay visible as "0". Text that already looks
  // escaped is escaped once more, so the reader sees exactly what was sent.
  EXPECT_EQ(eval(page,
                 "[escapeHtmlNotif(null), escapeHtmlNotif(undefined), escapeHtmlNotif(0), "
                 "escapeHtmlNotif('&lt;')]"),
            R"j(["","","0","&amp;lt;"])j");
}

// The pager as a user reads it: each button's label, [n] for the current
// page, (d) for a disabled button.
std::string pager(PageHarness& page, int current, int total) {
  // The current page is counted from 0 while the labels start at 1. The HTML is parsed in a
  // detached element, so the page on screen is not changed; dots are tested first because they are
  // not buttons.
  return eval(
      page,
      "(() => { const d = document.createElement('div'); d.innerHTML = renderPagination(" +
          std::to_string(current) + ", " + std::to_string(total) +
          ", 'pick'); return Array.from(d.querySelectorAll('.pagination > *')).map(e => "
          "e.classList.contains('pagination-dots') ? e.textContent : e.classList.contains('btn-primary') "
          "? '[' + e.textContent + ']' : e.textContent + (e.disabled ? '(d)' : '')).join(' '); })()");
}

TEST(PageHelpers, PagerWindowAndEnds) {
  PageHarness page;
  // The window is seven pages wide and is pushed inwards at the ends: page 0 gives 1 to 7, page 5
  // gives 3 to 9, page 39 gives 34 to 40.
  EXPECT_EQ(pager(page, 0, 40), "\"❮(d) [1] 2 3 4 5 6 7 ... 40 ❯\"");
  EXPECT_EQ(pager(page, 5, 40), "\"❮ 1 ... 3 4 5 [6] 7 8 9 ... 40 ❯\"");
  EXPECT_EQ(pager(page, 39, 40), "\"❮ 1 ... 34 35 36 37 38 39 [40] ❯(d)\"");
  // Here the window ends at 7 and the last page is 8. Dots stand for skipped pages, and with none
  // skipped they are left out.
  EXPECT_EQ(pager(page, 0, 8), "\"❮(d) [1] 2 3 4 5 6 7 8 ❯\"");
  // The window runs from 2 to 8, so the first and last page join it directly on both sides.
  EXPECT_EQ(pager(page, 4, 9), "\"❮ 1 2 3 4 [5] 6 7 8 9 ❯\"");
  EXPECT_EQ(pager(page, 1, 2), "\"❮ 1 [2] ❯(d)\"");
  // With one page or none there is nothing to choose, and the result is an empty string without
  // even disabled arrows.
  EXPECT_EQ(eval(page, "[renderPagination(0, 1, 'pick'), renderPagination(0, 0, 'pick')]"), R"j(["",""])j");

  // The buttons call the named function with a page counted from 0; the
  // current page's button does nothing.
  EXPECT_EQ(
      eval(page,
           "(() => { const got = []; window.pick = p => got.push(p); const d = document.createElement('div');"
           " d.innerHTML = renderPagination(5, 40, 'pick'); d.querySelectorAll('button').forEach(b => "
           "b.click());"
           " return got; })()"),
      "[4,0,2,3,4,6,7,8,39,6]");
}

TEST(PageFrame, FooterShowsTheAgentVersionAsDelivered) {
  PageHarness page;
  // The dash is the placeholder until the answer arrives, so the version must not be read before
  // this wait ends.
  ASSERT_TRUE(page.wait_until("byId('sidebar-build').textContent !== '—'"));
  EXPECT_EQ(page.text("#sidebar-version").value(), "v2.3.5");
  EXPECT_EQ(page.text("#sidebar-build").value(), std::string(kBuildTimestamp));
}

TEST(PageFrame, FooterKeepsItsPlaceholdersWhenTheVersionFails) {
  TempRoot root;
  CommandAnswers answers(root);
  // Set before the page is built, since the page asks for the version on its own at start.
  answers.failure("get_agent_version", "no version");
  PageOptions options;
  options.root = &root;
  options.handler = answers.handler();
  PageHarness page(options);
  testing::capture_console(page);
  // Runs the loader again now that the console is captured. It has to succeed although the command
  // fails: the loader catches the failure itself and reports it only as a warning.
  ASSERT_TRUE(page.run("await loadAgentVersionFooter();"));
  EXPECT_EQ(eval(page, "byId('sidebar-version').textContent + ' ' + byId('sidebar-build').textContent"),
            "\"v— —\"");
  EXPECT_EQ(testing::console_lines(page), Json::array({"warn agent version load failed: no version"}));
}

TEST(PageFrame, AnswerTextsWithMarkupShowAsText) {
  TempRoot root;
  // If this were parsed as HTML, the image would fail to load and its handler would set
  // window.__hit, which leaves a trace even if the element is gone by the time of the check.
  const std::string markup = "<b>x</b> & <img src=x onerror=\"window.__hit=1\">";
  CommandAnswers answers(root);
  answers.value("get_agent_version", Json{{"version", markup}, {"build_timestamp", "<i>t</i>"}});
  answers.value("get_dashboard",
                Json{{"hostname", markup},
                     {"logs_count", 1},
                     {"threats_count", 2},
                     {"logs_file_size_mb", 0.0},
                     {"threats_file_size_mb", 0.0},
                     {"services", Json::array({Json{{"display_name", markup}, {"running", true}}})}});
  PageOptions options;
  options.root = &root;
  options.handler = answers.handler();
  PageHarness page(options);
  ASSERT_TRUE(page.wait_until("byId('sidebar-build').textContent === '<i>t</i>'"));
  // The version and the dashboard are separate commands that may answer in either order, so each
  // has its own wait.
  ASSERT_TRUE(page.wait_until("byId('dash-services').children.length === 1"));
  EXPECT_EQ(page.text("#sidebar-version").value(), "v" + markup);
  EXPECT_EQ(page.text("#dash-hostname").value(), markup);
  EXPECT_EQ(eval(page, "document.querySelector('.dash-service-name').textContent"), js_string(markup));
  // The logo is the sidebar's own image and is excluded. An unset __hit counts as 0, so the two
  // zeros mean that no element was made from the texts and no handler ran.
  EXPECT_EQ(eval(page,
                 "document.querySelectorAll('.sidebar b, .sidebar i, .sidebar img:not(.sidebar-logo), "
                 "#page-dashboard b, #page-dashboard img').length + ' ' + (window.__hit || 0)"),
            "\"0 0\"");
}

}  // namespace
}  // namespace quorel

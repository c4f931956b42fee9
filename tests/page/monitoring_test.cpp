// The dashboard, logs and threats screens and the notification popover in the
// real web view, reading the agent's files under a temporary root through
// the real command table.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/page/fixtures/command_answers.hpp"
#include "tests/page/fixtures/page_steps.hpp"
#include "tests/page/support/page_harness.hpp"

namespace quorel {
namespace {

using namespace std::chrono_literals;
using testing::capture_console;
using testing::CommandAnswers;
using testing::console_lines;
using testing::eval;
using testing::js_string;
using testing::PageHarness;
using testing::PageOptions;
using testing::TempRoot;

// A root whose configuration names its own data directory, with a stand-in
// systemctl that reports only the logs collector as running. The answers sit
// in front of the real command table; by default they answer nothing.
struct AgentRoot {
  // Declared first because both members below are built from it: members are initialised in
  // declaration order, so moving this line down would hand them an unconstructed root.
  TempRoot root;
  // The directory name holds a space, so each test that reads records through the configuration
  // also covers a data path with a space in it.
  std::filesystem::path data = root.path() / "var/agent data";
  // Tests change these answers while a page is already open and expect the next command to see the
  // change. The handler given out by options() therefore has to keep reading this object, and the
  // AgentRoot has to outlive the page. Each test declares it before the PageHarness, so it is
  // destroyed after it.
  CommandAnswers answers{root};

  AgentRoot() {
    root.write("etc/quorel/config.toml", "[agent]\nname = \"test\"\ndata_dir = \"" + data.string() + "\"\n");
    // The script's exit status is that of its single test: 0 when the third argument is
    // quorel-collecte-logs, 1 for any other name. The dashboard test counts on this for its one
    // "En cours" row between two "Arrete" rows.
    root.stand_in("systemctl", "[ \"$3\" = quorel-collecte-logs ]\n");
  }

  // Replaces what the file held. The popover test writes 100 threats, then 99, and expects the
  // page to count 99, so these writers must not append.
  void logs(const std::vector<Json>& records) const { root.write(data / "logs.jsonl", lines(records)); }
  void threats(const std::vector<Json>& records) const { root.write(data / "threats.jsonl", lines(records)); }

  // The options carry a pointer to this object's root, so they must not be used after it is gone.
  // The French language is what the expected texts rely on, such as "Aucune menace récente" in the
  // popover.
  PageOptions options() {
    PageOptions o;
    o.root = &root;
    o.handler = answers.handler();
    o.languages = {"fr-FR"};
    return o;
  }

  // One compact JSON object per line, each closed by a newline. An empty vector gives an empty
  // string, so logs({}) leaves an existing file with no records, which is a different case from
  // having no file.
  static std::string lines(const std::vector<Json>& records) {
    std::string text;
    for (const auto& r : records) text += to_compact(r) + "\n";
    return text;
  }
};

// A log record of the agent's file, in file order (oldest first).
Json log_record(int event_id, int level = 4, std::string timestamp = "2026-03-01T08:00:00Z") {
  // The event id serves as the record's identity in these tests: it is shown in cell 2, so a list
  // of ids tells the row order. With the default arguments the records differ in nothing but their
  // ids, and any order among them comes from the tie rule.
  return Json{{"timestamp", std::move(timestamp)},
              {"log_name", "System"},
              {"event_id", event_id},
              {"provider_name", "kernel"},
              {"level", level},
              {"machine_name", "host-1"},
              {"record_id", event_id}};
}

// A detection record of the agent's file, with its flat dotted member names.
Json threat_record(const std::string& rule, const std::string& severity = "high") {
  // There is no process.executable by default, which the threats table shows as "-". Tests that
  // need a program add the member themselves.
  return Json{{"@timestamp", "2026-03-01T08:00:00Z"},
              {"rule.name", rule},
              {"rule.severity", severity},
              {"rule.engine", "sigma"},
              {"event.category", "process"}};
}

// The names follow the file order, so the newest threat is the one with the highest number:
// numbered_threats(101) runs from "rule 0", the oldest, to "rule 100". Time stamp and severity are
// the same throughout.
std::vector<Json> numbered_threats(int n) {
  std::vector<Json> list;
  for (int i = 0; i < n; ++i) list.push_back(threat_record("rule " + std::to_string(i)));
  return list;
}

// Counts how often the page has asked for a command so far. Comparing two counts shows that an
// action fetched exactly once or not at all, which the screen alone can't tell.
size_t calls(const PageHarness& page, const std::string& name) {
  size_t n = 0;
  for (const auto& each : page.handled()) n += each == name ? 1 : 0;
  return n;
}

// One column of the shown rows of a table body, as the user reads it.
std::string column(PageHarness& page, const std::string& body, int index) {
  // The texts are joined by commas and come back as JSON, so the expected values carry their own
  // quotes, as in "\"60,50,30\"". A cell text that itself holds a comma would blur the borders
  // between rows.
  return eval(page, "Array.from(byId('" + body + "').rows).map(r => r.cells[" + std::to_string(index) +
                        "].textContent).join(',')");
}

// Setting a list's value from a script fires no change event, so the event is sent by hand;
// without it the page would not re-sort. The ASSERT in a void helper leaves the helper alone: the
// calling test records the failure and goes on.
void choose(PageHarness& page, const std::string& list, const std::string& value) {
  ASSERT_TRUE(page.run("const s = byId('" + list + "'); s.value = " + js_string(value) +
                       "; s.dispatchEvent(new Event('change'));"));
}

// Gives the option's value and its label together, for instance "event_id-desc Event ID
// decroissant". This shows that a click on a heading has moved the list along with the rows.
std::string chosen(PageHarness& page, const std::string& list) {
  return eval(page, "byId('" + list + "').value + ' ' + byId('" + list + "').selectedOptions[0].textContent");
}

// The pager's buttons as labels, "[n]" for the current page.
std::string pager(PageHarness& page, const std::string& area) {
  // Reads the direct children of the pagination element, so the "..." gap appears among the
  // buttons. On the first of three pages the result is "❮ [1] 2 3 ❯".
  return eval(
      page, "Array.from(byId('" + area +
                "').querySelectorAll('.pagination > *')).map(e => "
                "e.classList.contains('btn-primary') ? '[' + e.textContent + ']' : e.textContent).join(' ')");
}

// The label must match the button's whole text, without the brackets that pager() adds. When no
// button matches, find() gives undefined, the click throws and the assertion fails.
void click_pager_button(PageHarness& page, const std::string& area, const std::string& label) {
  ASSERT_TRUE(page.run("Array.from(byId('" + area +
                       "').querySelectorAll('button')).find(b => b.textContent === " + js_string(label) +
                       ").click();"));
}

// 2000 records at 50 a page make 40 pages. The ids follow the file order and the newest comes
// first, so page 1 starts with id 1999 and the last row of page 40 is id 0.
TEST(LogsScreen, TwoThousandLogsGiveFortyPagesOfFifty) {
  AgentRoot agent;
  std::vector<Json> records;
  for (int i = 0; i < 2000; ++i) records.push_back(log_record(i));
  agent.logs(records);
  PageHarness page(agent.options());

  ASSERT_TRUE(page.click("[data-page='logs']"));
  ASSERT_TRUE(page.wait_until("byId('logs-info').textContent === '1-50 sur 2000 evenements'"));
  // The page holds the complete answer in window._logs and puts one page of it in the table, so
  // turning pages and sorting work on data already loaded.
  EXPECT_EQ(eval(page, "byId('logs-body').rows.length + ' ' + window._logs.length"), "\"50 2000\"");
  EXPECT_EQ(eval(page, "byId('logs-body').rows[0].cells[2].textContent"), "\"1999\"");  // newest first
  EXPECT_EQ(pager(page, "logs-pagination"), "\"❮ [1] 2 3 4 5 6 7 ... 40 ❯\"");

  click_pager_button(page, "logs-pagination", "40");
  EXPECT_EQ(page.text("#logs-info").value(), "1951-2000 sur 2000 evenements");
  EXPECT_EQ(
      eval(page, "byId('logs-body').rows.length + ' ' + byId('logs-body').rows[49].cells[2].textContent"),
      "\"50 0\"");
  EXPECT_EQ(eval(page, "byId('logs-pagination').querySelector('button:last-child').disabled"), "true");

  // Going past either end stays on the last or first page.
  ASSERT_TRUE(page.run("logsGoTo(99);"));
  // Page 99 is brought back to page 40, whose first row is number 39 * 50 + 1 = 1951. In the same
  // way -3 becomes page 1.
  EXPECT_EQ(page.text("#logs-info").value(), "1951-2000 sur 2000 evenements");
  ASSERT_TRUE(page.run("logsGoTo(-3);"));
  EXPECT_EQ(page.text("#logs-info").value(), "1-50 sur 2000 evenements");

  // On the third page another order in the list keeps the page; a heading
  // click goes back to the first.
  click_pager_button(page, "logs-pagination", "3");
  EXPECT_EQ(page.text("#logs-info").value(), "101-150 sur 2000 evenements");
  choose(page, "logs-sort", "event_id-asc");
  EXPECT_EQ(page.text("#logs-info").value(), "101-150 sur 2000 evenements");
  // Page 3 starts at position 100 of the sorted list, counting from 0. In ascending order that
  // position holds id 100, so the whole list was sorted and not just the 50 rows on view.
  EXPECT_EQ(eval(page, "byId('logs-body').rows[0].cells[2].textContent"), "\"100\"");
  // The list stands at event_id-asc here, so the click on the same field turns the direction round
  // to descending.
  ASSERT_TRUE(page.click("#logs-table th[data-sort='event_id']"));
  EXPECT_EQ(chosen(page, "logs-sort"), "\"event_id-desc Event ID decroissant\"");
  EXPECT_EQ(page.text("#logs-info").value(), "1-50 sur 2000 evenements");
  EXPECT_EQ(eval(page, "byId('logs-body').rows[0].cells[2].textContent"), "\"1999\"");

  // A reload returns to the first page and keeps the chosen order.
  click_pager_button(page, "logs-pagination", "2");
  // Page 2 reads "51-100" before the click, so the wait below can't be met by the old text and
  // ends once the reload has drawn page 1.
  ASSERT_TRUE(page.click("#page-logs .toolbar .btn"));
  ASSERT_TRUE(page.wait_until("byId('logs-info').textContent === '1-50 sur 2000 evenements'"));
  EXPECT_EQ(chosen(page, "logs-sort"), "\"event_id-desc Event ID decroissant\"");
}

// The records are chosen so that each field has ties or a missing value: ids 10 and 20 share a
// time stamp, as do 30 and 50; ids 10 and 30 share level 4, ids 20 and 40 level 1; id 40 has no
// time stamp.
TEST(LogsScreen, SortsAreStableAndHeadingsChooseTheOrder) {
  AgentRoot agent;
  // File order; the answer comes newest first: event ids 60 50 40 30 20 10.
  agent.logs({log_record(10, 4, "2026-03-01T08:00:01Z"), log_record(20, 1, "2026-03-01T08:00:01Z"),
              log_record(30, 4, "2026-03-01T08:00:02Z"), log_record(40, 1, ""),
              log_record(50, 0, "2026-03-01T08:00:02Z"), log_record(60, 5, "2026-03-01T08:00:03Z")});
  PageHarness page(agent.options());
  ASSERT_TRUE(page.click("[data-page='logs']"));
  ASSERT_TRUE(page.wait_until("byId('logs-info').textContent === '1-6 sur 6 evenements'"));
  // The stored list keeps the order of the answer although the table below already shows a sorted
  // one. Sorting must leave this list alone, since ties are settled by its order.
  EXPECT_EQ(eval(page, "window._logs.map(r => r.event_id).join(',')"), "\"60,50,40,30,20,10\"");
  EXPECT_EQ(column(page, "logs-body", 2), "\"60,50,30,20,10,40\"");  // "Plus recent", ties kept
  // Six records fit on one page, and a single page gets no pager.
  EXPECT_EQ(eval(page, "byId('logs-pagination').innerHTML"), "\"\"");

  const struct {
    const char* order;
    const char* event_ids;
  } orders[] = {
      {"timestamp-asc", "40,20,10,50,30,60"}, {"timestamp-desc", "60,50,30,20,10,40"},
      {"level-asc", "50,40,20,30,10,60"},     {"level-desc", "60,30,10,40,20,50"},
      {"event_id-asc", "10,20,30,40,50,60"},  {"event_id-desc", "60,50,40,30,20,10"},
  };
  // The orders are applied one after the other on the same page, which shows that each sort starts
  // from the answer and not from the rows on view. Before "level-asc" the table has 20 ahead of
  // 40; both have level 1, and the expected result puts 40 first, as the answer does.
  for (const auto& o : orders) {
    choose(page, "logs-sort", o.order);
    EXPECT_EQ(column(page, "logs-body", 2), js_string(o.event_ids)) << o.order;
  }

  // From the start order, each heading's first click gives its field in the
  // descending direction, except the time stamp which flips to the oldest.
  const struct {
    const char* field;
    // The option's value and label in the form chosen() returns them, after the first click and
    // then after the second.
    const char* first;
    const char* second;
  } headings[] = {
      {"timestamp", "timestamp-asc Plus ancien", "timestamp-desc Plus recent"},
      {"level", "level-desc Niveau (info d'abord)", "level-asc Niveau (critique d'abord)"},
      {"event_id", "event_id-desc Event ID decroissant", "event_id-asc Event ID croissant"},
  };
  for (const auto& h : headings) {
    // Each heading starts from the same order, so its first click does not depend on the heading
    // tried before. The time stamp is already the sorted field at this point, hence its first
    // click flips the direction instead of choosing descending.
    choose(page, "logs-sort", "timestamp-desc");
    const std::string th = std::string("#logs-table th[data-sort='") + h.field + "']";
    ASSERT_TRUE(page.click(th));
    EXPECT_EQ(chosen(page, "logs-sort"), js_string(h.first));
    ASSERT_TRUE(page.click(th));
    EXPECT_EQ(chosen(page, "logs-sort"), js_string(h.second));
  }
  EXPECT_EQ(eval(page, "getComputedStyle(document.querySelector('#logs-table th[data-sort=level]')).cursor"),
            "\"pointer\"");

  // The cells: formatted time ("-" for none), the level's name in its colour.
  choose(page, "logs-sort", "event_id-asc");
  // With ids ascending the levels are 4, 1, 4, 1, 0, 5, which gives the names in this order.
  EXPECT_EQ(column(page, "logs-body", 4), "\"INFO,CRITICAL,INFO,CRITICAL,AUDIT,VERBOSE\"");
  // Row 3 is id 40, the record with an empty time stamp.
  EXPECT_EQ(eval(page, "byId('logs-body').rows[3].cells[0].textContent"), "\"-\"");
  // Rows 4 and 5 are ids 50 and 60, with levels 0 and 5. The class carries the level's number, and
  // the computed colour shows that a style rule applies to it.
  EXPECT_EQ(eval(page,
                 "[4, 5].map(i => { const s = byId('logs-body').rows[i].cells[4].firstChild; "
                 "return s.className + ' ' + getComputedStyle(s).color; })"),
            R"j(["level-0 rgb(139, 143, 163)","level-5 rgb(228, 230, 235)"])j");
  EXPECT_EQ(eval(page, "byId('logs-body').rows[0].cells[2].firstChild.tagName"), "\"STRONG\"");
}

TEST(LogsScreen, MarkupInALogFieldShowsAsText) {
  AgentRoot agent;
  Json record = log_record(7);
  // If this text were read as HTML, the bold element would appear in the table and the broken
  // image would run its handler and set window.__hit. The lone "&" must also come back unchanged.
  record["provider_name"] = "<b>kernel</b> & <img src=x onerror=\"window.__hit=1\">";
  record["machine_name"] = "a\"b'c";
  agent.logs({record});
  PageHarness page(agent.options());
  ASSERT_TRUE(page.click("[data-page='logs']"));
  ASSERT_TRUE(page.wait_until("byId('logs-body').rows.length === 1"));
  // An image's error event arrives some time after the element is made. Without this pause the
  // check of window.__hit could read 0 before the handler had a chance to run.
  page.pump(100ms);
  // nth-child counts from 1, so this is the cell that cells[3] names elsewhere in these tests.
  EXPECT_EQ(page.text("#logs-body td:nth-child(4)").value(), record["provider_name"].get<std::string>());
  EXPECT_EQ(page.text("#logs-body td:nth-child(6)").value(), "a\"b'c");
  EXPECT_EQ(eval(page, "byId('logs-body').querySelectorAll('b, img').length + ' ' + (window.__hit || 0)"),
            "\"0 0\"");
}

TEST(LogsScreen, AFailedLoadKeepsWhatIsShown) {
  AgentRoot agent;
  agent.logs({log_record(1), log_record(2)});
  PageHarness page(agent.options());
  ASSERT_TRUE(page.click("[data-page='logs']"));
  ASSERT_TRUE(page.wait_until("byId('logs-info').textContent === '1-2 sur 2 evenements'"));
  capture_console(page);
  // Set after the first load has succeeded, so there are rows to keep. From here on this answer
  // stands in front of the real command.
  agent.answers.failure("get_recent_logs", "disque illisible");
  // loadLogs() handles the failure itself: the awaited call ends normally, which the assertion
  // requires, and the error goes to the console. Awaiting it means the checks below see the state
  // after the failure.
  ASSERT_TRUE(page.run("await loadLogs();"));
  EXPECT_EQ(console_lines(page), Json::array({"error Logs error: disque illisible"}));
  EXPECT_EQ(eval(page,
                 "byId('logs-info').textContent + ' ' + byId('logs-body').rows.length + ' ' + "
                 "window._logs.length"),
            "\"1-2 sur 2 evenements 2 2\"");
}

TEST(ThreatsScreen, HundredAndOneThreatsGiveThreePages) {
  AgentRoot agent;
  std::vector<Json> records = numbered_threats(101);
  // Record 100 is the last in the file and so the first row; record 99 is the second. The third
  // row has no such member, so rows 0 to 2 cover a filled, an empty and an absent value.
  records[100]["process.executable"] = "/usr/bin/curl";
  records[99]["process.executable"] = "";
  agent.threats(records);
  PageHarness page(agent.options());
  ASSERT_TRUE(page.click("[data-page='threats']"));
  ASSERT_TRUE(page.wait_until("byId('threats-info').textContent === '1-50 sur 101 menaces'"));
  EXPECT_EQ(pager(page, "threats-pagination"), "\"❮ [1] 2 3 ❯\"");
  // Processus: the executable, "-" for an empty or absent one.
  EXPECT_EQ(eval(page, "[0, 1, 2].map(i => byId('threats-body').rows[i].cells[5].textContent)"),
            R"j(["/usr/bin/curl","-","-"])j");
  click_pager_button(page, "threats-pagination", "3");
  // 101 threats leave one for page 3, so both ends of the range read 101. That row is the oldest
  // record, "rule 0".
  EXPECT_EQ(page.text("#threats-info").value(), "101-101 sur 101 menaces");
  EXPECT_EQ(column(page, "threats-body", 1), "\"rule 0\"");
  EXPECT_EQ(pager(page, "threats-pagination"), "\"❮ 1 2 [3] ❯\"");
}

// Ranking ignores case: "Critical" and "critical" are equal, as are "HIGH" and "High". An empty
// severity and "info" share the place after "low".
TEST(ThreatsScreen, SeveritySortsByRankAndBadgesKeepTheDeliveredText) {
  AgentRoot agent;
  // File order r0..r7; the answer comes newest first.
  agent.threats({threat_record("r0", "low"), threat_record("r1", "High"), threat_record("r2", "info"),
                 threat_record("r3", "critical"), threat_record("r4", ""), threat_record("r5", "medium"),
                 threat_record("r6", "HIGH"), threat_record("r7", "Critical")});
  PageHarness page(agent.options());
  ASSERT_TRUE(page.click("[data-page='threats']"));
  ASSERT_TRUE(page.wait_until("byId('threats-info').textContent === '1-8 sur 8 menaces'"));
  EXPECT_EQ(column(page, "threats-body", 1), "\"r7,r6,r5,r4,r3,r2,r1,r0\"");

  choose(page, "threats-sort", "severity-asc");
  // Ascending means the gravest first: critical r7 r3, high r6 r1, medium r5, low r0, then r4
  // (empty) and r2 (info). Equal ranks keep the answer's order, newest first, and they keep it in
  // the descending list too, where r4 still precedes r2.
  EXPECT_EQ(column(page, "threats-body", 1), "\"r7,r3,r6,r1,r5,r0,r4,r2\"");
  choose(page, "threats-sort", "severity-desc");
  EXPECT_EQ(column(page, "threats-body", 1), "\"r4,r2,r0,r5,r6,r1,r7,r3\"");
  choose(page, "threats-sort", "timestamp-asc");  // all equal: the answer's order
  EXPECT_EQ(column(page, "threats-body", 1), "\"r7,r6,r5,r4,r3,r2,r1,r0\"");

  // Moves the list to another field first, so that the heading click below counts as a first click
  // and gives the descending order.
  choose(page, "threats-sort", "timestamp-desc");
  ASSERT_TRUE(page.click("#threats-table th[data-sort='severity']"));
  EXPECT_EQ(chosen(page, "threats-sort"), "\"severity-desc Severite (faible d'abord)\"");
  ASSERT_TRUE(page.click("#threats-table th[data-sort='severity']"));
  EXPECT_EQ(chosen(page, "threats-sort"), "\"severity-asc Severite (critique d'abord)\"");

  // Rows now: r7 r3 r6 r1 r5 r0 r4 r2. Each badge: its classes, the text as
  // delivered, what the user reads and its colour.
  const std::string badges = eval(page,
                                  "Array.from(byId('threats-body').rows).map(r => { const b = "
                                  "r.cells[2].firstChild; return [b.className, "
                                  "b.textContent, b.innerText, getComputedStyle(b).color]; })");
  // The class uses the severity in lower case, while textContent keeps the delivered spelling.
  // innerText follows the style sheet and reads upper case. An empty severity still gets a badge,
  // with the bare class "badge-", and has the same colour as "info".
  EXPECT_EQ(badges, R"j([["badge badge-critical","Critical","CRITICAL","rgb(239, 68, 68)"],)j"
                    R"j(["badge badge-critical","critical","CRITICAL","rgb(239, 68, 68)"],)j"
                    R"j(["badge badge-high","HIGH","HIGH","rgb(249, 115, 22)"],)j"
                    R"j(["badge badge-high","High","HIGH","rgb(249, 115, 22)"],)j"
                    R"j(["badge badge-medium","medium","MEDIUM","rgb(251, 191, 36)"],)j"
                    R"j(["badge badge-low","low","LOW","rgb(52, 211, 153)"],)j"
                    R"j(["badge badge-","","","rgb(228, 230, 235)"],)j"
                    R"j(["badge badge-info","info","INFO","rgb(228, 230, 235)"]])j");
}

TEST(ThreatsScreen, RowClickShowsTheDetailWhichStaysThroughReloads) {
  AgentRoot agent;
  // Both the rule name here and the program below hold tags, and the record comes last in the
  // file, so it is row 0 until the list is sorted.
  Json marked = threat_record("<b>r1</b>", "low");
  marked["process.executable"] = "/bin/<i>sh</i>";
  agent.threats({threat_record("r0", "critical"), marked});
  PageHarness page(agent.options());
  ASSERT_TRUE(page.click("[data-page='threats']"));
  ASSERT_TRUE(page.wait_until("byId('threats-body').rows.length === 2"));
  EXPECT_EQ(eval(page, "byId('threat-detail').classList.contains('hidden')"), "true");
  EXPECT_EQ(eval(page, "getComputedStyle(byId('threats-body').rows[0]).cursor"), "\"pointer\"");
  EXPECT_EQ(column(page, "threats-body", 1), js_string("<b>r1</b>,r0"));
  EXPECT_EQ(column(page, "threats-body", 5), js_string("/bin/<i>sh</i>,-"));
  EXPECT_EQ(eval(page, "byId('threats-body').querySelectorAll('b, i').length"), "0");

  choose(page, "threats-sort", "severity-asc");  // r0 first, the marked one second
  // After the sort the marked record is at index 1, while in the answer it is at index 0. A detail
  // looked up in the unsorted list would show r0 instead. The click lands on a cell and reaches
  // the row by bubbling.
  ASSERT_TRUE(page.run("byId('threats-body').rows[1].cells[3].click();"));
  EXPECT_EQ(eval(page, "byId('threat-detail').classList.contains('hidden')"), "false");
  const Json detail = page.evaluate_json("byId('threat-detail-content').textContent");
  ASSERT_TRUE(detail.is_string());
  // Comparing parsed values leaves out spacing and member order, so this checks the content; the
  // search for an indented line further down checks the layout.
  EXPECT_EQ(Json::parse(detail.get<std::string>()), marked);  // the whole record
  EXPECT_EQ(detail, page.evaluate_json("window._threatsSorted[1].details"));
  EXPECT_NE(detail.get<std::string>().find("\n  \"rule.name\": \"<b>r1</b>\""), std::string::npos);

  // An index with no record changes nothing; reloading and re-sorting keep
  // the detail shown.
  ASSERT_TRUE(page.run("showThreatDetail(5);"));
  // The time stamps are equal, so this order puts the marked record back at index 0 and r0 at
  // index 1. A detail redrawn from the remembered index would now show the wrong record.
  choose(page, "threats-sort", "timestamp-asc");
  ASSERT_TRUE(page.click("#page-threats .toolbar .btn"));
  // Gives the reload time to finish, since the expected outcome is that nothing changes and there
  // is no new text to wait for.
  page.pump(200ms);
  // A hidden detail gives null, which can't equal the earlier text, so one comparison covers both
  // that it is open and that it is unchanged.
  EXPECT_EQ(page.evaluate_json("byId('threat-detail').classList.contains('hidden') ? null : "
                               "byId('threat-detail-content').textContent"),
            detail);
}

TEST(MonitoringScreens, EmptyFilesGiveTheEmptyLines) {
  AgentRoot agent;
  // Creates an empty log file, while the threats file is not written at all, so the two screens
  // cover an empty and an absent file.
  agent.logs({});
  PageHarness page(agent.options());  // no threats file at all
  ASSERT_TRUE(page.click("[data-page='logs']"));
  // The logs screen has no special line for an empty list: the range is simply computed as 1 to 0.
  // The threats screen has its own sentence instead.
  ASSERT_TRUE(page.wait_until("byId('logs-info').textContent === '1-0 sur 0 evenements'"));
  // Adding the pager's HTML to the row count joins them as text, so "0" means both no rows and an
  // empty pager.
  EXPECT_EQ(eval(page, "byId('logs-body').rows.length + byId('logs-pagination').innerHTML"), "\"0\"");
  ASSERT_TRUE(page.click("[data-page='threats']"));
  ASSERT_TRUE(page.wait_until("byId('threats-info').textContent === 'Aucune menace detectee'"));
  EXPECT_EQ(eval(page, "byId('threats-body').rows.length + byId('threats-pagination').innerHTML"), "\"0\"");
}

TEST(Dashboard, ShowsTheFiguresAndServicesOfTheAgentFiles) {
  AgentRoot agent;
  std::vector<Json> logs;
  for (int i = 0; i < 1500; ++i) logs.push_back(log_record(i));
  agent.logs(logs);
  agent.threats(numbered_threats(2));
  PageHarness page(agent.options());
  // The dashboard loads without a click when the page opens. The figures below are read at once,
  // so they must be in place by the time the three services are.
  ASSERT_TRUE(page.wait_until("byId('dash-services').children.length === 3"));

  const auto mb = [](const std::filesystem::path& file) {
    char text[32];
    // Bytes divided by 1024 * 1024, with one decimal, computed here from the real file. Two
    // threats take a few hundred bytes and therefore read "0.0 MB".
    std::snprintf(text, sizeof text, "%.1f MB",
                  static_cast<double>(std::filesystem::file_size(file)) / 1048576.0);
    return std::string(text);
  };
  // The host name depends on the machine running the test, so the expected value is taken from the
  // command itself.
  const Json answer = Json::parse(page.invoke("get_dashboard").value());
  EXPECT_EQ(page.text("#dash-hostname").value(), answer["hostname"].get<std::string>());
  EXPECT_EQ(page.text("#dash-logs-count").value(), "1.5K");
  EXPECT_EQ(page.text("#dash-logs-size").value(), mb(agent.data / "logs.jsonl"));
  EXPECT_EQ(page.text("#dash-threats-count").value(), "2");
  EXPECT_EQ(page.text("#dash-threats-size").value(), mb(agent.data / "threats.jsonl"));
  EXPECT_EQ(
      eval(page,
           "Array.from(byId('dash-services').children).map(c => "
           "[c.querySelector('.service-dot').className, c.querySelector('.dash-service-name').textContent, "
           "c.querySelector('.dash-service-state').textContent])"),
      R"j([["service-dot stopped","Collecte Threats (auditd + Sigma + YARA)","Arrete"],)j"
      R"j(["service-dot running","Collecte Logs (journald)","En cours"],)j"
      R"j(["service-dot stopped","Sender (Upload + Rules Sync)","Arrete"]])j");
  EXPECT_EQ(eval(page,
                 "Array.from(document.querySelectorAll('#page-dashboard .card-label')).map(l => "
                 "l.innerText).join('|')"),
            "\"HOSTNAME|LOGS COLLECTES|MENACES DETECTEES\"");
}

TEST(Dashboard, AnAnswerWithoutNumericSizesStopsWhereItFails) {
  AgentRoot agent;
  // The log size is the text "12" instead of a number. The loader fills the fields in turn and
  // fails on that one: the host name and "2.5M" are already shown, while the threat count keeps
  // its initial "-" and both sizes stay empty.
  agent.answers.value("get_dashboard", Json{{"hostname", "poste-7"},
                                            {"logs_count", 2500000},
                                            {"threats_count", 12},
                                            {"logs_file_size_mb", "12"},
                                            {"threats_file_size_mb", 1.0},
                                            {"services", Json::array()}});
  PageHarness page(agent.options());
  capture_console(page);
  ASSERT_TRUE(page.run("await loadDashboard();"));
  EXPECT_EQ(eval(page,
                 "['dash-hostname', 'dash-logs-count', 'dash-logs-size', 'dash-threats-count', "
                 "'dash-threats-size'].map(id => byId(id).textContent)"),
            R"j(["poste-7","2.5M","","-",""])j");
  const Json lines = console_lines(page);
  ASSERT_EQ(lines.size(), 1u) << lines;
  // Just the prefix is compared, because the rest of the line is the script engine's own wording
  // of the error.
  EXPECT_TRUE(lines[0].get<std::string>().starts_with("error Dashboard error: ")) << lines;

  agent.answers.failure("get_dashboard", "hors service");
  ASSERT_TRUE(page.run("await loadDashboard();"));
  // The captured lines add up over the test, so the second failure is at index 1.
  EXPECT_EQ(console_lines(page)[1], "error Dashboard error: hors service");
  EXPECT_EQ(page.text("#dash-hostname").value(), "poste-7");
}

// The popover's state as the user sees it.
std::string popover(PageHarness& page) {
  // Four parts joined by " ; ": open or closed, the count pill, the bell's badge, and the list's
  // children as class and text. An open popover without threats gives "open ; 0 ; no badge ;
  // notifications-popover-empty: ..." and so on.
  return eval(page,
              "[byId('notifications-popover').classList.contains('hidden') ? 'closed' : 'open', "
              "byId('notifications-popover-count').textContent, "
              "byId('notification-count').classList.contains('hidden') ? 'no badge' : "
              "'badge ' + byId('notification-count').textContent, "
              "Array.from(byId('notifications-popover-list').children).map(e => e.className + ': ' + "
              "e.innerText.replace(/\\n/g, ' / ')).join(' | ')].join(' ; ')");
}

// Opens the popover with the bell and waits for its answer to be shown (the
// count pill is blanked first so that the answer's count can be seen arriving).
void open_popover(PageHarness& page, size_t fetches_before) {
  // A failed fetch leaves the counts as they are, so the blank would stay and the wait would time
  // out. For that reason this helper suits successful answers only.
  ASSERT_TRUE(page.run("byId('notifications-popover-count').textContent = '';"));
  ASSERT_TRUE(page.click("#notification-bell"));
  ASSERT_TRUE(page.wait_until("byId('notifications-popover-count').textContent !== ''"));
  EXPECT_EQ(calls(page, "get_recent_threats"), fetches_before + 1);
}

TEST(NotificationPopover, CountsBadgeAndTheEightNewest) {
  AgentRoot agent;
  agent.threats(numbered_threats(100));
  PageHarness page(agent.options());
  // Before the first fetch the badge is visible with a 0. It is hidden once an answer with no
  // threats has arrived, as the end of this test shows.
  EXPECT_EQ(popover(page),
            js_string("closed ; 0 ; badge 0 ; notifications-popover-empty: Aucune menace récente"));

  open_popover(page, calls(page, "get_recent_threats"));
  const std::string items = eval(page,
                                 "Array.from(document.querySelectorAll('.notif-item')).map(i => "
                                 "i.querySelector('.notif-item-title').textContent + '/' + "
                                 "i.querySelector('.notif-item-severity').className)");
  // The list stops at eight items, rules 99 down to 92, while the counts cover the whole answer.
  EXPECT_EQ(items, R"j(["rule 99/notif-item-severity high","rule 98/notif-item-severity high",)j"
                   R"j("rule 97/notif-item-severity high","rule 96/notif-item-severity high",)j"
                   R"j("rule 95/notif-item-severity high","rule 94/notif-item-severity high",)j"
                   R"j("rule 93/notif-item-severity high","rule 92/notif-item-severity high"])j");
  // 100 is the first count shown as "99+"; the second opening below checks the other side of the
  // limit, where 99 has no plus sign.
  EXPECT_EQ(eval(page,
                 "byId('notifications-popover-count').textContent + ' ' + "
                 "byId('notification-count').textContent"),
            "\"99+ 99+\"");
  // The expected time is formatted in the page itself, so the comparison holds whatever the
  // machine's time zone and locale are.
  EXPECT_EQ(eval(page,
                 "document.querySelector('.notif-item-time').textContent === "
                 "new Date('2026-03-01T08:00:00Z').toLocaleString()"),
            "true");

  // The bell closes it without fetching; 99 threats read "99".
  size_t fetches = calls(page, "get_recent_threats");
  ASSERT_TRUE(page.click("#notification-bell"));
  // Leaves time for an unwanted fetch to show up in the count before it is compared.
  page.pump(200ms);
  EXPECT_EQ(calls(page, "get_recent_threats"), fetches);
  EXPECT_EQ(eval(page, "byId('notifications-popover').classList.contains('hidden')"), "true");
  // The file changes while the page stays open, so the new count can only come from the fetch made
  // at the next opening.
  agent.threats(numbered_threats(99));
  open_popover(page, fetches);
  EXPECT_EQ(eval(page,
                 "byId('notifications-popover-count').textContent + ' ' + "
                 "byId('notification-count').textContent + ' ' + "
                 "document.querySelectorAll('.notif-item').length"),
            "\"99 99 8\"");

  // A click elsewhere closes it, without fetching.
  fetches = calls(page, "get_recent_threats");
  ASSERT_TRUE(page.click("#page-dashboard .page-title"));
  page.pump(200ms);
  EXPECT_EQ(calls(page, "get_recent_threats"), fetches);
  EXPECT_EQ(eval(page, "byId('notifications-popover').classList.contains('hidden')"), "true");

  // None: "0", no badge, the empty line in the language shown now.
  agent.threats({});
  ASSERT_TRUE(page.run("setLang('en');"));
  open_popover(page, fetches);
  EXPECT_EQ(popover(page), js_string("open ; 0 ; no badge ; notifications-popover-empty: No recent threats"));
  ASSERT_TRUE(page.click("#notification-bell"));
  ASSERT_TRUE(page.run("setLang('fr');"));
  // The English opening above added one fetch, so the count to start from is one higher.
  open_popover(page, fetches + 1);
  EXPECT_EQ(popover(page),
            js_string("open ; 0 ; no badge ; notifications-popover-empty: Aucune menace récente"));
}

TEST(NotificationPopover, ItemFallbacksFailuresAndNavigation) {
  AgentRoot agent;
  // The title falls back from the rule name to the details and then to "Menace"; an empty severity
  // becomes "low", and "Critical" is put in lower case. A time that can't be parsed is shown as it
  // is, an absent or empty one as nothing. The third item has markup in its name and quotes in its
  // severity.
  agent.answers.value(
      "get_recent_threats",
      Json::array({Json{{"rule_name", ""}, {"details", ""}, {"severity", ""}, {"timestamp", "pas une date"}},
                   Json{{"rule_name", ""}, {"details", "<b>brut</b>"}, {"severity", "Critical"}},
                   Json{{"rule_name", "<img src=x onerror=\"window.__hit=1\">"},
                        {"severity", "x\" onclick=\"y"},
                        {"timestamp", ""}}}));
  PageHarness page(agent.options());
  ASSERT_TRUE(page.click("#notification-bell"));
  ASSERT_TRUE(page.wait_until("document.querySelectorAll('.notif-item').length === 3"));
  EXPECT_EQ(
      eval(page,
           "Array.from(document.querySelectorAll('.notif-item')).map(i => ["
           "i.querySelector('.notif-item-title').textContent, "
           "i.querySelector('.notif-item-severity').className, "
           "i.querySelector('.notif-item-severity').textContent, "
           "i.querySelector('.notif-item-time').textContent])"),
      R"j([["Menace","notif-item-severity low","low","pas une date"],)j"
      R"j(["<b>brut</b>","notif-item-severity critical","critical",""],)j"
      R"j(["<img src=x onerror=\"window.__hit=1\">","notif-item-severity x\" onclick=\"y","x\" onclick=\"y",""]])j");
  // Had the quotes in the severity ended the class attribute, an element with an onclick attribute
  // would exist; the selector looks for that as well as for the tags.
  EXPECT_EQ(eval(page,
                 "byId('notifications-popover-list').querySelectorAll('b, img, [onclick]').length + ' ' + "
                 "(window.__hit || 0)"),
            "\"0 0\"");
  EXPECT_EQ(eval(page,
                 "byId('notifications-popover-count').textContent + ' ' + "
                 "byId('notification-count').textContent"),
            "\"3 3\"");

  // A failure shows "Erreur: " and the text; the counts stay.
  ASSERT_TRUE(page.click("#notification-bell"));
  // Set while the popover is closed. The click before it closed the popover and the click after it
  // opens it again, which is what triggers the fetch.
  agent.answers.failure("get_recent_threats", "<i>lecture</i> impossible");
  ASSERT_TRUE(page.click("#notification-bell"));
  ASSERT_TRUE(page.wait_until("byId('notifications-popover-list').textContent.startsWith('Erreur')"));
  EXPECT_EQ(popover(page),
            js_string("open ; 3 ; badge 3 ; notifications-popover-empty: Erreur: <i>lecture</i> impossible"));

  // A null answer counts as none.
  ASSERT_TRUE(page.click("#notification-bell"));
  agent.answers.value("get_recent_threats", Json(nullptr));
  ASSERT_TRUE(page.click("#notification-bell"));
  // The pill still reads 3 from the first answer, so a 0 shows that the null answer has been
  // handled.
  ASSERT_TRUE(page.wait_until("byId('notifications-popover-count').textContent === '0'"));
  EXPECT_EQ(popover(page),
            js_string("open ; 0 ; no badge ; notifications-popover-empty: Aucune menace récente"));

  // An item and the foot link close the popover and open the threats screen,
  // whose loader runs.
  agent.answers.value("get_recent_threats", Json::array({Json{{"rule_name", "r"}, {"severity", "low"}}}));
  for (const std::string target : {".notif-item", "#notifications-see-all"}) {
    SCOPED_TRACE(target);
    ASSERT_TRUE(page.click("[data-page='dashboard']"));  // a click elsewhere: closes it
    ASSERT_EQ(eval(page, "byId('notifications-popover').classList.contains('hidden')"), "true");
    // In the second round the list still holds the item from the first, which would satisfy the
    // wait below before the new answer came.
    ASSERT_TRUE(page.run("byId('notifications-popover-list').innerHTML = '';"));
    ASSERT_TRUE(page.click("#notification-bell"));
    ASSERT_TRUE(page.wait_until("document.querySelectorAll('.notif-item').length === 1"));
    // Taken after the popover's own fetch has been answered, so the one extra call expected below
    // belongs to the threats screen's loader.
    const size_t before = calls(page, "get_recent_threats");
    ASSERT_TRUE(page.click(target));
    ASSERT_TRUE(page.wait_until("byId('threats-info').textContent === '1-1 sur 1 menaces'"));
    EXPECT_EQ(calls(page, "get_recent_threats"), before + 1);
    EXPECT_EQ(eval(page,
                   "[byId('notifications-popover').classList.contains('hidden'), "
                   "document.querySelector('.nav-item.active').dataset.page, "
                   "document.querySelector('.page.active').id]"),
              R"j([true,"threats","page-threats"])j");
    // Clears the line for the next round; otherwise its wait would be met by the text left from
    // this one, before the loader had run.
    ASSERT_TRUE(page.run("byId('threats-info').textContent = '';"));
  }
}

}  // namespace
}  // namespace quorel

// The support screen in the real web view: the diagnostic report shown on
// entry, the message sent with or without it, short messages refused in the
// page, and the answers and failures shown as text. The two commands answer
// through canned answers; a send can be held to see the page while it waits.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/page/fixtures/command_answers.hpp"
#include "tests/page/fixtures/page_steps.hpp"
#include "tests/page/support/page_harness.hpp"

namespace quorel {
namespace {

using namespace std::chrono_literals;
using testing::CommandAnswers;
using testing::eval;
using testing::js_string;
using testing::PageHarness;
using testing::PageOptions;
using testing::TempRoot;

const std::string kReport = "=== Diagnostic <b>Quorel</b> ===\nHote: host-1 & co\n";

struct SupportRoot {
  TempRoot root;
  CommandAnswers answers{root};
  std::vector<Json> sent;  // the arguments of every envoyer_support call
  bool hold = false;       // keep the next send's reply in `held`
  std::shared_ptr<Responder> held;

  SupportRoot() {
    answers.value("collecter_diagnostic", Json(kReport));
    answers.value("envoyer_support", Json("Merci — votre retour a ete transmis."));
  }

  PageOptions options() {
    PageOptions o;
    o.root = &root;
    o.languages = {"fr-FR"};
    o.handler = [this, inner = answers.handler()](CommandRequest request) {
      if (request.name == "envoyer_support") {
        sent.push_back(request.args);
        if (hold) {
          held = request.reply;
          return true;
        }
      }
      return inner(std::move(request));
    };
    return o;
  }
};

void open_screen(PageHarness& page) {
  ASSERT_TRUE(page.run("byId('support-diagnostic').textContent = '';"));
  ASSERT_TRUE(page.click("[data-page='support']"));
  ASSERT_TRUE(page.wait_until("byId('support-diagnostic').textContent !== ''"));
}

void write_message(PageHarness& page, const std::string& message, const std::string& contact = "") {
  ASSERT_TRUE(page.run("byId('support-commentaire').value = " + js_string(message) +
                       "; byId('support-contact').value = " + js_string(contact) + ";"));
}

// Sends and waits until the button is back.
void send(PageHarness& page) { ASSERT_TRUE(page.run("await envoyerSupport();")); }

std::string result(PageHarness& page) {
  return eval(page, "byId('support-resultat').textContent + ' [' + byId('support-resultat').className + ']'");
}

std::string link_and_block(PageHarness& page) {
  return eval(page,
              "byId('support-voir').textContent + ' ' + "
              "(byId('support-diagnostic').classList.contains('hidden') ? 'hidden' : 'shown')");
}

TEST(SupportScreen, ShowsTheReportAndSendsItWithTheTrimmedMessage) {
  SupportRoot agent;
  PageHarness page(agent.options());
  const std::string address = eval(page, "location.href");
  open_screen(page);
  EXPECT_EQ(eval(page, "byId('support-diagnostic').textContent"), js_string(kReport));
  EXPECT_EQ(link_and_block(page), "\"Voir ce qui sera envoyé hidden\"");
  EXPECT_EQ(eval(page, "byId('support-joindre').checked + ' ' + byId('support-envoyer').textContent"),
            "\"true Envoyer\"");

  ASSERT_TRUE(page.click("#support-voir"));
  EXPECT_EQ(link_and_block(page), "\"Masquer shown\"");
  ASSERT_TRUE(page.click("#support-voir"));
  EXPECT_EQ(link_and_block(page), "\"Voir ce qui sera envoyé hidden\"");
  ASSERT_TRUE(page.click("#support-voir"));
  EXPECT_EQ(eval(page, "location.href"), address);

  // Coming back keeps the block open, and one click still toggles it once.
  ASSERT_TRUE(page.click("[data-page='dashboard']"));
  open_screen(page);
  EXPECT_EQ(link_and_block(page), "\"Masquer shown\"");
  EXPECT_EQ(page.handled("collecter_diagnostic"), 2u);
  ASSERT_TRUE(page.click("#support-voir"));
  EXPECT_EQ(link_and_block(page), "\"Voir ce qui sera envoyé hidden\"");

  // While the send is pending the button waits; then the answer shows. (An
  // e-mail field drops the blanks around its value by itself.)
  write_message(page, "  Bonjour\n ", "  moi@exemple.fr ");
  agent.hold = true;
  ASSERT_TRUE(page.click("#support-envoyer"));
  for (int i = 0; i < 500 && !agent.held; ++i) page.pump(10ms);
  ASSERT_TRUE(agent.held);
  EXPECT_EQ(eval(page, "byId('support-envoyer').disabled + ' ' + byId('support-envoyer').textContent"),
            "\"true Envoi…\"");
  agent.held->resolve(Json("Merci <b>bien</b> & à bientôt"));
  ASSERT_TRUE(page.wait_until("!byId('support-envoyer').disabled"));

  EXPECT_EQ(
      to_compact(agent.sent.at(0)),
      to_compact(Json{{"commentaire", "Bonjour"}, {"diagnostic", kReport}, {"contact", "moi@exemple.fr"}}));
  EXPECT_EQ(result(page), "\"Merci <b>bien</b> & à bientôt [text-success]\"");
  EXPECT_EQ(eval(page,
                 "[byId('support-envoyer').textContent, byId('support-commentaire').value, "
                 "byId('support-contact').value, byId('support-joindre').checked]"),
            R"(["Envoyer","","moi@exemple.fr",true])");
  EXPECT_EQ(eval(page, "document.querySelectorAll('#page-support b').length"), "0");
}

TEST(SupportScreen, ShortMessagesStayInThePageAndOptionalPartsGoAsNull) {
  SupportRoot agent;
  PageHarness page(agent.options());
  open_screen(page);

  // Four UTF-16 code units or fewer after trimming are refused unsent.
  for (const std::string message : {"", "abcd", " \n abcd\t ", "😀😀"}) {
    SCOPED_TRACE(message);
    write_message(page, message);
    send(page);
    EXPECT_EQ(result(page), "\"Merci de décrire brièvement le problème. [text-danger]\"");
    EXPECT_EQ(eval(page, "byId('support-commentaire').value"), js_string(message));
  }
  EXPECT_TRUE(agent.sent.empty());

  // Unticked: no report; an empty e-mail field: no contact.
  write_message(page, " abcde ", "   ");
  ASSERT_TRUE(page.run("byId('support-joindre').checked = false;"));
  send(page);
  ASSERT_EQ(agent.sent.size(), 1u);
  EXPECT_EQ(to_compact(agent.sent[0]), R"({"commentaire":"abcde","diagnostic":null,"contact":null})");

  // Without a report, none goes even with the box ticked.
  agent.answers.failure("collecter_diagnostic", "no report");
  open_screen(page);
  EXPECT_EQ(eval(page, "byId('support-diagnostic').textContent + ' ' + window._supportDiagnostic"),
            "\"(diagnostic indisponible) null\"");
  ASSERT_TRUE(page.run("byId('support-joindre').checked = true;"));
  write_message(page, "ééééé", "a@b.c");
  send(page);
  ASSERT_EQ(agent.sent.size(), 2u);
  EXPECT_EQ(to_compact(agent.sent[1]), R"({"commentaire":"ééééé","diagnostic":null,"contact":"a@b.c"})");
}

TEST(SupportScreen, AFailedSendShowsItsTextAndKeepsTheMessage) {
  SupportRoot agent;
  agent.answers.failure("envoyer_support", "<i>Serveur</i> indisponible (HTTP 502)");
  PageHarness page(agent.options());
  open_screen(page);
  write_message(page, "Le service ne demarre plus", "x@y.z");
  send(page);
  EXPECT_EQ(result(page), "\"<i>Serveur</i> indisponible (HTTP 502) [text-danger]\"");
  EXPECT_EQ(eval(page,
                 "[byId('support-commentaire').value, byId('support-contact').value, "
                 "byId('support-envoyer').disabled, byId('support-envoyer').textContent, "
                 "document.querySelectorAll('#page-support i').length]"),
            R"(["Le service ne demarre plus","x@y.z",false,"Envoyer",0])");

  // Entering the screen again clears the result line.
  ASSERT_TRUE(page.click("[data-page='dashboard']"));
  open_screen(page);
  EXPECT_EQ(result(page), "\" []\"");
}

}  // namespace
}  // namespace quorel

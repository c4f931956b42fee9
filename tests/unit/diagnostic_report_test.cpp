// The diagnostic report's text from given facts, its release-file lookup and
// its bounded journal.
#include "common/agent/diagnostic_report.hpp"

#include <gtest/gtest.h>

namespace quorel {
namespace {

TEST(DiagnosticReport, EveryBlockInOrder) {
  DiagnosticFacts f;
  f.system_name = "Debian GNU/Linux";
  f.system_version = "12";
  f.kernel = "6.1.0-18-amd64";
  f.user = "alice";
  f.hostname = "poste-7";
  f.system_uuid = "3F2A9C1E-7B4D-4E0F-8A6B-5C2D1E0F9A8B";
  f.primary_mac = "AA:BB:CC:DD:EE:FF";
  f.platform = "linux_gui";
  f.api_key_present = true;
  // The blanks and line feeds at both ends must go: the expected block holds the bare JSON on one
  // line, then the single empty line that separates blocks.
  f.sender_status_text = "\n  {\"last_logs_send\": null}\n\n";
  f.sigma_entries = 42;
  f.yara_entries = 11;
  // The journal is pasted as it stands, so its own leading line feed makes the empty line under
  // the JOURNAUX heading.
  f.journal = "\n--- agent.log (1 lignes au total) ---\nstarted\n";
  // The version is not among the facts set above, so a change of version means changing the
  // literal 2.3.5 in this test and in FallBacks.
  EXPECT_EQ(format_diagnostic_report(f),
            "=== POSTE ===\n"
            "Systeme       : Debian GNU/Linux 12\n"
            "Noyau         : 6.1.0-18-amd64\n"
            "Utilisateur   : alice\n"
            "Poste         : poste-7\n"
            "Identifiant   : 3F2A9C1E-7B4D-4E0F-8A6B-5C2D1E0F9A8B\n"
            "Adresse MAC   : AA:BB:CC:DD:EE:FF\n"
            "\n"
            "=== AGENT ===\n"
            "Version       : 2.3.5\n"
            "Plateforme    : linux_gui\n"
            "Cle d'API     : presente\n"
            "Tenant        : resolu par le serveur a la reception\n"
            "\n"
            "=== TRANSMISSION ===\n"
            "{\"last_logs_send\": null}\n"
            "\n"
            "=== REGLES POSEES ===\n"
            "Sigma : 42\n"
            "YARA  : 11\n"
            "\n"
            "=== JOURNAUX (fin des fichiers les plus recents) ===\n"
            "\n--- agent.log (1 lignes au total) ---\nstarted\n");
}

TEST(DiagnosticReport, FallBacks) {
  // Missing facts have two spellings: `?` for system, version, kernel and user, `unknown` for host
  // name, identifier and MAC address. A status that was never set puts its note on the heading
  // line itself.
  DiagnosticFacts f;  // nothing learnt
  f.platform = "linux";
  EXPECT_EQ(format_diagnostic_report(f),
            "=== POSTE ===\n"
            "Systeme       : ? ?\n"
            "Noyau         : ?\n"
            "Utilisateur   : ?\n"
            "Poste         : unknown\n"
            "Identifiant   : unknown\n"
            "Adresse MAC   : unknown\n"
            "\n"
            "=== AGENT ===\n"
            "Version       : 2.3.5\n"
            "Plateforme    : linux\n"
            "Cle d'API     : ABSENTE (agent muet)\n"
            "Tenant        : resolu par le serveur a la reception\n"
            "\n"
            "=== TRANSMISSION === (statut indisponible)\n"
            "\n"
            "=== REGLES POSEES ===\n"
            "Sigma : 0\n"
            "YARA  : 0\n"
            "\n"
            "=== JOURNAUX (fin des fichiers les plus recents) ===\n"
            "(aucun journal accessible)\n");

  // An empty status file is still a transmission block, with an empty line.
  f.sender_status_text = "";
  // Unset and empty differ: the empty text yields the plain heading, one empty line for the
  // content and one more as separator, without the `statut indisponible` note.
  EXPECT_NE(format_diagnostic_report(f).find("\n\n=== TRANSMISSION ===\n\n\n=== REGLES POSEES ===\n"),
            std::string::npos);
}

TEST(DiagnosticReport, FullJournalEndsWithTheTruncationLine) {
  DiagnosticFacts f;
  // The header line and the final line feed come on top of kMaxBytes, so this journal is certainly
  // past the bound.
  f.journal = "\n--- big.log (1 lignes au total) ---\n" + std::string(JournalText::kMaxBytes, 'x') + "\n";
  const auto report = format_diagnostic_report(f);
  const std::string tail = "\n[... tronque : envoyer les journaux complets sur demande ...]\n";
  ASSERT_GT(report.size(), tail.size());
  EXPECT_EQ(report.substr(report.size() - tail.size()), tail);
  // The journal must still be whole in front of the closing line: the report adds the notice and
  // cuts nothing itself.
  EXPECT_NE(report.find(f.journal + tail), std::string::npos);
}

TEST(ReleaseFileValue, FirstLineThatBeginsWithTheKey) {
  struct Case {
    const char* text;
    const char* key;
    std::optional<std::string> expected;
  };
  // The key has to start the line, so `PRETTY_NAME=` does not answer for `NAME=`, nor does an
  // indented line. A key with nothing after it gives an empty string, while an absent key gives
  // nullopt.
  const Case cases[] = {
      {"PRETTY_NAME=\"Debian 12\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
       "NAME=", "Debian GNU/Linux"},
      {"NAME=\"Debian GNU/Linux\"\n", "VERSION_ID=", std::nullopt},
      {" NAME=indented\nNAME=first\nNAME=second", "NAME=", "first"},
      {"NAME=a\"b\"c\"\r\n", "NAME=", "abc"},  // every quote, and the CR of the line end
      {"NAME=\n", "NAME=", ""},
      {"NAME=tail\r", "NAME=", "tail\r"},  // a CR without a line feed stays
      {"DISTRIB_RELEASE=22.04\n", "DISTRIB_RELEASE=", "22.04"},
      {"", "NAME=", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(release_file_value(c.text, c.key), c.expected) << c.text;
}

TEST(Latin1WithoutZeros, EachByteIsOneCharacter) {
  // The explicit length 11 keeps the two trailing zeros in the input. Bytes above 0x7F become two
  // UTF-8 bytes: E9 turns into C3 A9 and FF into C3 BF.
  EXPECT_EQ(latin1_without_zeros(std::string("6.1.0\xe9-x\xff\0\0", 11)), "6.1.0\xc3\xa9-x\xc3\xbf");
  // A zero in the middle is dropped and the text after it kept, so the input is not treated as a C
  // string.
  EXPECT_EQ(latin1_without_zeros(std::string("a\0b", 3)), "ab");
}

std::string numbered_lines(int from, int to, std::string_view end = "\n") {
  std::string out;
  for (int i = from; i <= to; ++i) out += "line " + std::to_string(i) + std::string(end);
  return out;
}

TEST(JournalText, LastLinesOfEachFileUnderItsHeader) {
  JournalText j;
  ASSERT_TRUE(j.take_next());
  j.append_file("big.log", numbered_lines(1, 500));
  ASSERT_TRUE(j.take_next());
  j.append_file("empty.log", "");
  ASSERT_TRUE(j.take_next());
  j.append_file("crlf.log", "a\r\nb\r\nlast");
  // Only the last 150 lines are kept, 500 - 150 + 1 = 351 being the first, yet the header gives
  // the full count. CR LF becomes a line feed, and an unterminated last line is counted and gets
  // one.
  EXPECT_EQ(j.text(), "\n--- big.log (500 lignes au total) ---\n" + numbered_lines(351, 500) +
                          "\n--- empty.log (0 lignes au total) ---\n"
                          "\n--- crlf.log (3 lignes au total) ---\na\nb\nlast\n");
}

TEST(JournalText, AtMostFiveEntriesExamined) {
  JournalText j;
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(j.take_next());  // read or not, each counts
  EXPECT_FALSE(j.take_next());
  EXPECT_EQ(j.text(), "");
}

TEST(JournalText, StopsAtTheFirstLineThatFindsItFull) {
  const std::string long_line(1000, 'y');
  std::string file;
  // 150 lines is exactly what one file may contribute, so none is dropped for its place in the
  // file and only the byte bound can stop the copy.
  for (int i = 0; i < 150; ++i) file += long_line + "\n";
  JournalText j;
  ASSERT_TRUE(j.take_next());
  j.append_file("newest.log", file);
  const std::string header = "\n--- newest.log (150 lignes au total) ---\n";
  // Lines are added whole while the text is under the bound: the last one
  // takes it past by less than one line and its line feed.
  const size_t lines = (JournalText::kMaxBytes - header.size() + 1000) / 1001;
  EXPECT_EQ(j.text().size(), header.size() + lines * 1001);
  EXPECT_GE(j.text().size(), JournalText::kMaxBytes);
  EXPECT_LT(j.text().size() - 1001, JournalText::kMaxBytes);
  EXPECT_TRUE(j.full());
  // One entry of the five was taken, so the refusal comes from the full text and not from the
  // count.
  EXPECT_FALSE(j.take_next());  // no older file is examined
}

TEST(SortNewestFirst, BySecondsThenNanosecondsKeepingTies) {
  std::vector<DatedEntry> e = {{"a", 10, 5}, {"b", 20, 0}, {"c", 10, 7}, {"d", 10, 5}, {"e", 20, 0}};
  sort_newest_first(e);
  std::string order;
  for (const auto& x : e) order += x.path.string();
  // b and e tie at 20 s and keep their input order; at 10 s, c leads with 7 ns, then a and d tie
  // at 5 ns. An unstable sort could swap the tied pairs.
  EXPECT_EQ(order, "becad");
}

}  // namespace
}  // namespace quorel

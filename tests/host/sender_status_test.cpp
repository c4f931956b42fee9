// The sender status file read from real files (all-or-nothing, bounded
// memory), its two written forms, the record of a rules synchronisation and
// get_sender_status through the command table.
#include "common/agent/sender_status.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/host/command_call.hpp"
#include "tests/support/temp_root.hpp"

namespace quorel {
namespace {

using testing::TempRoot;

// These records serve both as file content and as expected output. They must therefore stay in
// compact form, with their members in the order the writer uses.
const std::string kSend = R"({"timestamp":"t","success":true,"count":5,"endpoint":"/e","message":"ok"})";
const std::string kSync = R"({"timestamp":"s","success":false,"sigma_count":1,"yara_count":2,"message":"m"})";
const std::string kUpdate =
    R"({"timestamp":"u","update_available":true,"current_version":"2.3.5","latest_version":"2.4.0"})";
// Equal to answer("null"). A file that is refused and a file that holds no record give this same
// text.
const std::string kAbsent =
    R"({"last_logs_send":null,"last_threats_send":null,"last_rules_sync":null,"last_update_check":null,)"
    R"("last_quarantine_send":null,"last_patches_send":null,"last_zero_trust_send":null})";

// The compact form with the given members filled and the others null.
std::string answer(const std::string& logs, const std::string& threats = "null",
                   const std::string& sync = "null", const std::string& update = "null",
                   const std::string& quarantine = "null", const std::string& patches = "null",
                   const std::string& zero_trust = "null") {
  // The arguments are pasted in as JSON text, so a caller passes a whole record or the word null.
  // The member order here is the fixed output order, whatever order the file had.
  return R"({"last_logs_send":)" + logs + R"(,"last_threats_send":)" + threats + R"(,"last_rules_sync":)" +
         sync + R"(,"last_update_check":)" + update + R"(,"last_quarantine_send":)" + quarantine +
         R"(,"last_patches_send":)" + patches + R"(,"last_zero_trust_send":)" + zero_trust + "}";
}

// The value is JSON text, so a string needs its own quotes: "\"5\"" puts the string "5" where the
// number 5 stood. Assigning to an existing member keeps its place, which lets the result serve as
// expected output too. Numbers such as 1e2 are spelled out in the table instead, so that they
// reach the file character for character.
std::string send_with(const std::string& member, const std::string& value) {
  Json j = Json::parse(kSend);
  j[member] = Json::parse(value);
  return to_compact(j);
}

// The first text is the whole file, byte for byte; the second is the complete compact answer, not
// just the record under test.
struct Case {
  std::string file;
  std::string expected;
};

// Loading is all or nothing. A wrong type, a missing or repeated known member, bad syntax or a
// stray byte after the value turns the whole answer into nulls, even when another record in the
// file is complete. Unknown members are skipped, yet their syntax and their UTF-8 still count:
// "x":[1,] spoils the file, while a repeated name inside "x" does not.
TEST(SenderStatusFile, TableOfFileContents) {
  // Five of the seven members share the send form; only the rules sync and the update check have
  // forms of their own.
  const std::string all = answer(kSend, kSend, kSync, kUpdate, kSend, kSend, kSend);
  // It lacks only "message". Put beside a complete last_logs_send, it shows that the good record
  // is given up as well.
  const std::string sync_without_message =
      R"({"timestamp":"s","success":false,"sigma_count":1,"yara_count":2})";
  // A record may also be an array read by position, at both levels. [null, send] fills the second
  // member, last_threats_send, and ["t",true,5,"/e","ok"] is a full send record. With four or six
  // elements that inner array is refused. The largest count accepted is 18446744073709551615; one
  // more, a sign, a fraction or an exponent is refused.
  const Case cases[] = {
      // Empty, blank and not JSON at all.
      {"", kAbsent},
      {" \t\r\n", kAbsent},
      {"\xEF\xBB\xBF{}", kAbsent},
      {"{}", kAbsent},
      {"[]", kAbsent},
      {R"("x")", kAbsent},
      {"3", kAbsent},
      {"true", kAbsent},
      {"null", kAbsent},
      // Every member, in another order, with unknown members: the fixed order.
      {R"({"last_zero_trust_send":)" + kSend + R"(,"last_patches_send":)" + kSend + R"(,"x":[{"a":null}],)" +
           R"("last_quarantine_send":)" + kSend + R"(,"last_update_check":)" + kUpdate +
           R"(,"last_rules_sync":)" + kSync + R"(,"last_threats_send":)" + kSend + R"(,"last_logs_send":)" +
           kSend + "}",
       all},
      {R"({"last_logs_send":null,"last_rules_sync":)" + kSync + "}", answer("null", "null", kSync)},
      {R"({"\u006cast_logs_send":)" + kSend + "}", answer(kSend)},
      {R"({"Last_logs_send":)" + kSend + "}", kAbsent},
      {R"({"last_logs_send":{"zz":{"deep":[[[]]]},"message":"ok","endpoint":"/e","count":5,"success":true,)"
       R"("timestamp":"t"}})",
       answer(kSend)},
      // One bad record spoils the complete ones.
      {R"({"last_logs_send":)" + kSend + R"(,"last_rules_sync":)" + sync_without_message + "}", kAbsent},
      {R"({"last_logs_send":)" + kSend + R"(,"last_logs_send":)" + kSend + "}", kAbsent},
      {R"({"last_logs_send":)" + send_with("count", "\"5\"") + "}", kAbsent},
      {R"({"last_logs_send":)" + send_with("timestamp", "null") + "}", kAbsent},
      {R"({"last_logs_send":)" + send_with("success", "1") + "}", kAbsent},
      {R"({"last_logs_send":)" + kSend + R"(,"x":[1,]})", kAbsent},
      {R"({"last_logs_send":)" + kSend + R"(,"x":"\q"})", kAbsent},
      {R"({"last_logs_send":)" + kSend + R"(,"x":{"a":1,"a":2}})", answer(kSend)},
      {R"({"last_logs_send":"t"})", kAbsent},
      // The u64 range.
      {R"({"last_logs_send":)" + send_with("count", "18446744073709551615") + "}",
       answer(send_with("count", "18446744073709551615"))},
      {R"({"last_logs_send":)" + send_with("count", "0") + "}", answer(send_with("count", "0"))},
      {R"({"last_logs_send":{"timestamp":"t","success":true,"count":18446744073709551616,"endpoint":"/e",)"
       R"("message":"ok"}})",
       kAbsent},
      {R"({"last_logs_send":{"timestamp":"t","success":true,"count":-1,"endpoint":"/e","message":"ok"}})",
       kAbsent},
      {R"({"last_logs_send":{"timestamp":"t","success":true,"count":1.5,"endpoint":"/e","message":"ok"}})",
       kAbsent},
      {R"({"last_logs_send":{"timestamp":"t","success":true,"count":1e2,"endpoint":"/e","message":"ok"}})",
       kAbsent},
      {R"({"last_logs_send":{"timestamp":"t","success":true,"count":)" + std::string(400, '9') +
           R"(,"endpoint":"/e","message":"ok"}})",
       kAbsent},
      {R"({"x":)" + std::string(400, '9') + R"(,"y":-)" + std::string(400, '1') +
           ".5e-999999999999,"
           R"("last_logs_send":)" +
           kSend + "}",
       answer(kSend)},
      // Positional forms.
      {"[null," + kSend + "]", answer("null", kSend)},
      {"[null,null,null,null,null,null,null]", kAbsent},
      {"[null,null,null,null,null,null,null,null]", kAbsent},
      {R"([["t",true,5,"/e","ok"]])", answer(kSend)},
      {R"([["t",true,5,"/e"]])", kAbsent},
      {R"([["t",true,5,"/e","ok",1]])", kAbsent},
      {R"([{"last_logs_send":null}])", kAbsent},
      // Only white space after the value.
      {"{}\n \r\t", kAbsent},
      {R"({"last_logs_send":)" + kSend + "}\n\n  ", answer(kSend)},
      {R"({"last_logs_send":)" + kSend + "} {}", kAbsent},
      {R"({"last_logs_send":)" + kSend + "}x", kAbsent},
      {R"({"last_logs_send":)" + kSend + "}\f", kAbsent},
      {R"({"last_logs_send":)" + kSend, kAbsent},
      // Texts kept exactly as read; bytes that are not UTF-8 anywhere spoil all.
      {R"({"last_logs_send":)" + send_with("message", R"("caf\u00e9 \"q\" /\n")") + "}",
       answer(send_with("message", R"("café \"q\" /\n")"))},
      {std::string(
           R"({"last_logs_send":{"timestamp":"t","success":true,"count":5,"endpoint":"/e","message":")") +
           "\xC3\x28\"}}",
       kAbsent},
      {R"({"x":"\xFF","last_logs_send":)" + kSend + "}", kAbsent},
  };
  TempRoot root;
  const auto file = root.path() / "sender_status.json";
  for (const Case& c : cases) {
    // Each round replaces the same file, so a case depends on nothing an earlier one left behind.
    root.write(file, c.file);
    EXPECT_EQ(sender_status_compact(load_sender_status(file)), c.expected) << c.file;
  }
}

// The loader reports no error for these paths; a missing file, a directory and a pipe all look
// like a status without records.
TEST(SenderStatusFile, WhatIsNotARegularFileGivesNothingWithoutWaiting) {
  TempRoot root;
  EXPECT_EQ(sender_status_compact(load_sender_status(root.path() / "missing.json")), kAbsent);
  std::filesystem::create_directories(root.path() / "dir.json");
  EXPECT_EQ(sender_status_compact(load_sender_status(root.path() / "dir.json")), kAbsent);
  const auto fifo = root.path() / "fifo.json";
  // Opening a pipe for reading normally blocks until somebody opens it for writing, and nobody
  // does here, so a loader that waited would hang the test. The assertion matters because without
  // the pipe the next check would pass as a missing file.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(sender_status_compact(load_sender_status(fifo)), kAbsent);
  // A link is followed.
  const auto real = root.write("real.json", R"({"last_logs_send":)" + kSend + "}");
  // Only the kind of file the path finally leads to counts, so a link to a regular file is read
  // like the file itself.
  std::filesystem::create_symlink(real, root.path() / "link.json");
  EXPECT_EQ(sender_status_compact(load_sender_status(root.path() / "link.json")), answer(kSend));
}

TEST(SenderStatusFile, MemoryStaysBoundedWhateverTheFileHolds) {
  TempRoot root;
  const auto file = root.path() / "sender_status.json";
  // White space twice the bound on both sides of a valid value is streamed
  // past, not gathered.
  const std::string blanks(2 * kMaxSenderStatusDocument, ' ');
  // The file is more than four times the bound long, but the value in it is short. The bound
  // therefore applies to the value and not to the file size.
  root.write(file, blanks + R"({"last_logs_send":)" + kSend + "}" + blanks + "\n");
  EXPECT_EQ(sender_status_compact(load_sender_status(file)), answer(kSend));
  // The single "x" lies far behind a complete value. It is found only because the reader goes on
  // to the end of the file before it accepts what it has parsed.
  root.write(file, R"({"last_logs_send":)" + kSend + "}" + blanks + "x");
  EXPECT_EQ(sender_status_compact(load_sender_status(file)), kAbsent);
  // A value longer than the bound is not gathered whole.
  root.write(file, R"({"x":")" + std::string(2 * kMaxSenderStatusDocument, 'a') + R"(","last_logs_send":)" +
                       kSend + "}");
  // The long text sits in an unknown member and a valid record follows it, yet the answer is all
  // nulls: skipped members count towards the bound as well.
  EXPECT_EQ(sender_status_compact(load_sender_status(file)), kAbsent);
  // A sparse file of 1 GiB: refused at its first bytes.
  {
    // O_TRUNC drops the old content first, so that the file holds nothing but the hole made below.
    const int fd = open(file.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    // Growing a file with ftruncate writes no data, and the new range reads as zero bytes. A zero
    // byte is neither JSON white space nor the start of a value, so reading can stop at once.
    // off_t{1} makes the shift happen in the type that ftruncate takes.
    ASSERT_EQ(ftruncate(fd, off_t{1} << 30), 0);
    close(fd);
  }
  EXPECT_EQ(sender_status_compact(load_sender_status(file)), kAbsent);
}

TEST(SenderStatusFile, PrettyFormLaysOutTwoBlanksPerLevel) {
  // A default SenderStatus has no records, and each of its seven members is still written, as
  // null.
  EXPECT_EQ(sender_status_pretty(SenderStatus{}),
            "{\n"
            "  \"last_logs_send\": null,\n"
            "  \"last_threats_send\": null,\n"
            "  \"last_rules_sync\": null,\n"
            "  \"last_update_check\": null,\n"
            "  \"last_quarantine_send\": null,\n"
            "  \"last_patches_send\": null,\n"
            "  \"last_zero_trust_send\": null\n"
            "}");
  SenderStatus s;
  // The count is the largest u64, which shows that it does not pass through a signed or floating
  // type. The message mixes a quote, a backslash, a control byte and the two UTF-8 bytes of é.
  s.last_threats_send = SendResult{"t", true, 18446744073709551615u, "/e", "a\"b\\c\x01\xC3\xA9"};
  s.last_rules_sync = SyncStatus{"s", false, 0, 7, "1 erreurs"};
  EXPECT_EQ(sender_status_pretty(s),
            "{\n"
            "  \"last_logs_send\": null,\n"
            "  \"last_threats_send\": {\n"
            "    \"timestamp\": \"t\",\n"
            "    \"success\": true,\n"
            "    \"count\": 18446744073709551615,\n"
            "    \"endpoint\": \"/e\",\n"
            "    \"message\": \"a\\\"b\\\\c\\u0001\xC3\xA9\"\n"
            "  },\n"
            "  \"last_rules_sync\": {\n"
            "    \"timestamp\": \"s\",\n"
            "    \"success\": false,\n"
            "    \"sigma_count\": 0,\n"
            "    \"yara_count\": 7,\n"
            "    \"message\": \"1 erreurs\"\n"
            "  },\n"
            "  \"last_update_check\": null,\n"
            "  \"last_quarantine_send\": null,\n"
            "  \"last_patches_send\": null,\n"
            "  \"last_zero_trust_send\": null\n"
            "}");
  // What is written reads back the same.
  TempRoot root;
  const auto file = root.path() / "sender_status.json";
  ASSERT_TRUE(write_sender_status(file, s).ok());
  // Both sides go through the compact form, so the comparison covers every member, the nulls
  // included.
  EXPECT_EQ(sender_status_compact(load_sender_status(file)), sender_status_compact(s));
}

TEST(SenderStatusFile, RulesSyncRecordReplacesOneMemberAndKeepsTheOthers) {
  TempRoot root;
  // The "data" directory does not exist yet. It is created just before the first recording,
  // because recording does not create it.
  const auto file = root.path() / "data" / "sender_status.json";
  const SyncStatus sync{"2026-12-31T01:00:00+00:00", true, 3, 4, "Sigma: 3, YARA: 4"};
  const std::string sync_json =
      R"({"timestamp":"2026-12-31T01:00:00+00:00","success":true,"sigma_count":3,"yara_count":4,)"
      R"("message":"Sigma: 3, YARA: 4"})";

  // A missing file in a writable directory: the new file holds the record.
  ASSERT_TRUE(std::filesystem::create_directories(file.parent_path()));
  // A missing file is no error here: it loads as seven nulls, and the record is then put into its
  // place.
  ASSERT_TRUE(record_rules_sync(file, sync).ok());
  // Comparing with the pretty form of what was loaded checks the layout on disk; the next line
  // checks the content.
  EXPECT_EQ(TempRoot::read(file), sender_status_pretty(load_sender_status(file)));
  EXPECT_EQ(sender_status_compact(load_sender_status(file)), answer("null", "null", sync_json));

  // The other members stay as loaded; unknown members are not carried over.
  root.write(file, R"({"extra":1,"last_rules_sync":)" + kSync + R"(,"last_update_check":)" + kUpdate +
                       R"(,"last_logs_send":)" + kSend + "}");
  // The old kSync gives way to the new record, the update check and the logs record survive, and
  // "extra" is lost because only the known members are loaded and written back.
  ASSERT_TRUE(record_rules_sync(file, sync).ok());
  EXPECT_EQ(sender_status_compact(load_sender_status(file)), answer(kSend, "null", sync_json, kUpdate));

  // A file that does not read as a status is replaced by one with the record.
  root.write(file, R"({"last_logs_send":1})");
  // The number 1 is no record, so the file loads as all nulls, and the new file holds the sync
  // record alone.
  ASSERT_TRUE(record_rules_sync(file, sync).ok());
  EXPECT_EQ(sender_status_compact(load_sender_status(file)), answer("null", "null", sync_json));

  // No directory to write into: the failure is the system's text.
  const auto nowhere = record_rules_sync(root.path() / "none" / "sender_status.json", sync);
  ASSERT_FALSE(nowhere.ok());
  // Error 2 is ENOENT. The text carries neither the path nor a prefix of its own.
  EXPECT_EQ(nowhere.error(), "No such file or directory (os error 2)");
}

TEST(SenderStatusFile, GetSenderStatusAnswersTheFileOfTheConfiguredDataDirectory) {
  TempRoot root;
  // One context serves all the calls below. The configuration and the status file are written
  // after it was made and still take effect, so the command must read both anew on each call.
  const CommandContext context{root.host()};
  const auto call = [&] {
    // The checks in here are EXPECT and not ASSERT, because a lambda that returns a value cannot
    // contain a fatal assertion.
    const auto reply = testing::call_command("get_sender_status", Json::object(), context);
    EXPECT_TRUE(reply.handled && reply.success) << reply.text();
    return reply.text();
  };
  // No configuration: the default data directory, here without a file.
  EXPECT_EQ(call(), kAbsent);
  // Moves the data directory to "d", so the following answers can only come from the file written
  // there.
  root.write("etc/quorel/config.toml", "[agent]\ndata_dir = \"" + (root.path() / "d").string() + "\"\n");
  root.write("d/sender_status.json", "{\n  \"last_update_check\": " + kUpdate + "\n}\n");
  // The file is laid out with line breaks and blanks; the reply is the compact form with the
  // missing members filled in as null.
  EXPECT_EQ(call(), answer("null", "null", "null", kUpdate));
  // The comma before the closing brace makes this invalid JSON. The command still succeeds and
  // answers nulls, with no error reported.
  root.write("d/sender_status.json", "{\"last_update_check\": " + kUpdate + ",}");
  EXPECT_EQ(call(), kAbsent);
}

}  // namespace
}  // namespace quorel

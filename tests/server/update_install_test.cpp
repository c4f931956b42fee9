// install_update_cmd end to end: the check and the package download from a
// real server on 127.0.0.1, the digest test before anything is written, the
// private update directory, and the generated script run by a stand-in
// pkexec with stand-in dpkg, cp, su, logname and sleep.
#include "common/server/update_package.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "common/text/sha256_hex.hpp"
#include "tests/server/management_server.hpp"
#include "tests/server/scoped_environment.hpp"
#include "tests/server/task_call.hpp"
#include "tests/support/temp_root.hpp"

namespace quorel {
namespace {

namespace fs = std::filesystem;
using testing::ManagementServer;
using testing::PendingCall;
using testing::ScopedEnvironment;
using testing::TempRoot;
using namespace std::chrono_literals;

// The explicit length of 36 carries the bytes past the embedded NUL; taken from the literal alone,
// the string would stop after debian-binary, at 21 bytes. NUL, 0x01 and 0xff would show up any
// step that treated the package as text.
const std::string kPackage = std::string("!<arch>\ndebian-binary\0\x01\xff package bytes", 36);

// Uses lstat, so a symbolic link is judged itself and not by its target. A path that cannot be
// examined gives 0, which fails every comparison with 0600 or 0700 made here.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  return lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t pos = 0, nl; (nl = text.find('\n', pos)) != std::string::npos; pos = nl + 1) {
    lines.push_back(text.substr(pos, nl - pos));
  }
  return lines;
}

// The error code keeps a missing directory from throwing, so it reads the same as an empty one.
// The order of the paths is whatever the file system gives, so tests with several entries must not
// rely on it.
std::vector<fs::path> entries(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path());
  return out;
}

class UpdateInstallTest : public ::testing::Test {
 protected:
  ScopedEnvironment env;
  ManagementServer server{ManagementServer::Scheme::https};
  TempRoot root;
  CommandContext context;
  // A reference, so the assignment in SetUp changes the very context that run() hands to the
  // command.
  HostPaths& paths = context.paths;
  fs::path log = root.path() / "log";

  void SetUp() override {
    paths = root.host();
    // The command creates its update directory inside tmp_dir but does not create tmp_dir itself;
    // the write failure test removes it to show this.
    fs::create_directories(paths.tmp_dir);
    fs::create_directories(log);
    // The server's certificate is self-signed: reached only with verify_tls false.
    root.write(paths.config_file, "[sender]\nserver_url = \"" + server.base_url() +
                                      "\"\napi_key = \"key-3\"\nverify_tls = false\n");
    // By default the administrator cancels the password dialog.
    root.stand_in("pkexec", "printf '%s\\n' \"$@\" > '" + (log / "pkexec.args").string() + "'\nexit 126\n");
  }

  // The check answers this record for every platform.
  void serve_record(Json record) {
    server.on_get("/update/check", ManagementServer::reply(200, to_compact(record)));
  }
  // The digest goes in as given, so a caller can pass a wrong or oddly written one. No size_bytes
  // is set; a test that wants the package bounded by an announced size adds it.
  Json record_for(const std::string& path, const std::string& digest) const {
    return Json{{"update_available", true},
                {"latest_version", "2.4.0"},
                {"download_url", server.base_url() + path},
                {"sha256", digest}};
  }

  // Sends the command and blocks until its reply. With no reply the test is marked failed and a
  // default Reply comes back, so callers never read an empty optional. EXPECT is used because a
  // fatal ASSERT cannot stand in a function that returns a value.
  PendingCall::Reply run() {
    PendingCall call("install_update_cmd", Json::object(), context);
    EXPECT_TRUE(call.handled());
    auto reply = call.wait();
    EXPECT_TRUE(reply.has_value());
    return reply.value_or(PendingCall::Reply{});
  }
  // Copies the requests whose path starts with /dl/, which leaves out the update check. The
  // server's list grows for the whole test, so a test with several runs has to compare counts
  // before and after.
  std::vector<testing::RecordedRequest> downloads() const {
    std::vector<testing::RecordedRequest> out;
    for (auto& r : server.requests()) {
      if (r.path.rfind("/dl/", 0) == 0) out.push_back(r);
    }
    return out;
  }
  // Waits for a file that a detached process writes.
  bool wait_for(const fs::path& file) const {
    // Polls every 10 ms, up to 1000 times, so it gives up after about 10 seconds. The final look
    // at the file also counts one that appeared during the last sleep.
    for (int i = 0; i < 1000 && !fs::exists(file); ++i) std::this_thread::sleep_for(10ms);
    return fs::exists(file);
  }
};

TEST_F(UpdateInstallTest, DownloadsVerifiesWritesPrivatelyAndRunsTheScriptThroughPkexec) {
  root.write(paths.gui_program, "");
  // These characters stay special inside double quotes in a shell. Run as `bash script`, with no
  // arguments, a carelessly quoted "quorel$2.4" would become "quorel.4", the quote would end the
  // string and the backtick would open a command substitution.
  const std::string name = "quorel$2.4\"x`.deb";
  server.on_get("/dl/.*", ManagementServer::reply(200, kPackage, "application/octet-stream"));
  std::string digest = sha256_hex(kPackage);
  // An upper-case digest must still match the lower-case one computed locally. The cast to
  // unsigned char is needed because toupper is undefined for negative char values.
  for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  serve_record(record_for("/dl/" + name, digest));

  // pkexec keeps a copy of what it was given and runs it as root would, with
  // the programs the script calls standing in.
  root.stand_in("pkexec", "printf '%s\\n' \"$@\" > '" + (log / "pkexec.args").string() + "'\ncat \"$2\" > '" +
                              (log / "script").string() + "'\nexec bash \"$2\"\n");
  root.stand_in("sleep", "exit 0\n");
  // "$*" puts all arguments of one call on one line and >> appends, so two calls leave two lines
  // in the order they ran. Nothing is really copied.
  root.stand_in("cp", "printf '%s\\n' \"$*\" >> '" + (log / "cp").string() + "'\n");
  // The third argument is the package path, after -i and --force-overwrite. Its bytes are captured
  // at the moment of installation, so the test sees what dpkg would have read.
  root.stand_in("dpkg", "printf '%s\\n' \"$@\" > '" + (log / "dpkg.args").string() + "'\ncat \"$3\" > '" +
                            (log / "dpkg.package").string() + "'\n");
  // The name printed here is the user that the script must hand to su.
  root.stand_in("logname", "echo tester\n");
  root.stand_in("su", "printf '%s\\n' \"$@\" > '" + (log / "su.args").string() + "'\n");

  const auto reply = run();
  ASSERT_TRUE(reply.success) << reply.value;
  EXPECT_EQ(reply.value, "Installation de v2.4.0 en cours... L'application va redemarrer.");

  // One private update directory in tmp, holding the package under its name.
  const auto made = entries(paths.tmp_dir);
  ASSERT_EQ(made.size(), 1u);
  const fs::path dir = made[0];
  EXPECT_EQ(dir.filename().string().rfind("quorel_update", 0), 0u);
  // A name longer than the prefix shows that a generated suffix follows it, so the directory
  // cannot be guessed from the prefix alone.
  EXPECT_GT(dir.filename().string().size(), std::string("quorel_update").size());
  EXPECT_EQ(mode_of(dir), 0700u);
  const fs::path package = dir / name;
  EXPECT_EQ(TempRoot::read(package), kPackage);
  EXPECT_EQ(mode_of(package), 0600u);

  const fs::path script = dir / "quorel_update.sh";
  const fs::path backup = dir / "quorel_config_backup.toml";
  // The reply arrives while the script may still be running, so the test waits for the restart
  // through su. The reads below rely on the copies and the installation coming before it in the
  // script.
  ASSERT_TRUE(wait_for(log / "su.args"));
  EXPECT_EQ(lines_of(TempRoot::read(log / "pkexec.args")),
            (std::vector<std::string>{"bash", script.string()}));
  EXPECT_EQ(TempRoot::read(log / "script"), update_script_text(package, backup, script));
  // The quoting held: dpkg got the package's own path and bytes.
  EXPECT_EQ(lines_of(TempRoot::read(log / "dpkg.args")),
            (std::vector<std::string>{"-i", "--force-overwrite", package.string()}));
  EXPECT_EQ(TempRoot::read(log / "dpkg.package"), kPackage);
  EXPECT_EQ(lines_of(TempRoot::read(log / "cp")),
            (std::vector<std::string>{"/etc/quorel/config.toml " + backup.string(),
                                      backup.string() + " /etc/quorel/config.toml"}));
  EXPECT_EQ(lines_of(TempRoot::read(log / "su.args")),
            (std::vector<std::string>{"-", "tester", "-c", "nohup /opt/quorel/quorel-edr-gui &"}));
  // The script removes itself last; the package stays.
  for (int i = 0; i < 500 && fs::exists(script); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(fs::exists(script));
  EXPECT_TRUE(fs::exists(package));

  // The check carried the key; the download, on the same server, did not.
  ASSERT_EQ(downloads().size(), 1u);
  EXPECT_FALSE(downloads()[0].has_header("x-edr-api-key"));
  // Request 0 is the check, because the download address is known only from its answer.
  EXPECT_EQ(server.requests()[0].header("x-edr-api-key"), "key-3");
}

TEST_F(UpdateInstallTest, NothingNewerMeansNothingDownloadedOrWritten) {
  server.on_get("/dl/.*", ManagementServer::reply(200, kPackage));
  Json record = record_for("/dl/p.deb", sha256_hex(kPackage));
  // The record still carries a working address and the right digest, so this flag alone must stop
  // the download.
  record["update_available"] = false;
  record["latest_version"] = "2.3.5";
  serve_record(record);
  const auto reply = run();
  ASSERT_TRUE(reply.success) << reply.value;
  EXPECT_EQ(reply.value, "Deja a jour");
  EXPECT_TRUE(downloads().empty());
  EXPECT_TRUE(entries(paths.tmp_dir).empty());
  EXPECT_FALSE(fs::exists(log / "pkexec.args"));
}

TEST_F(UpdateInstallTest, ARefusedPackageLeavesNothingBehind) {
  server.on_get("/dl/ok.deb", ManagementServer::reply(200, kPackage));
  server.on_get("/dl/missing.deb", ManagementServer::reply(404, "gone"));
  server.on_get("/dl/cut.deb", ManagementServer::cut_body(1000, "only a part"));
  const std::string digest = sha256_hex(kPackage);
  struct Case {
    Json record;
    std::string text;
    size_t downloads;
  };
  // Without an address no request can be made, hence 0 downloads in the table. A missing digest is
  // noticed only once the package has been fetched, hence 1 there.
  Json no_url = record_for("/dl/ok.deb", digest);
  no_url.erase("download_url");
  Json no_digest = record_for("/dl/ok.deb", digest);
  no_digest["sha256"] = nullptr;
  // A body longer than the record announces is not read to its end.
  Json smaller = record_for("/dl/ok.deb", digest);
  // The body has 36 bytes and the record announces 35, so one byte too many is enough for a
  // refusal, even though the digest is right.
  smaller["size_bytes"] = kPackage.size() - 1;
  const std::string ok_url = server.base_url() + "/dl/ok.deb";
  // The digest with a trailing space shows that the record's text is compared without trimming:
  // the message repeats the space before its comma. The last case is a well-formed digest of other
  // content.
  const Case cases[] = {
      {no_url, "Telechargement echoue: No download URL in update info", 0},
      {record_for("/dl/missing.deb", digest), "Telechargement echoue: Download returned 404 Not Found", 1},
      {record_for("/dl/cut.deb", digest), "Telechargement echoue: Failed to read update body", 1},
      {smaller, "Telechargement echoue: Failed to read update body", 1},
      {no_digest,
       "Telechargement echoue: Le manifeste ne fournit aucune empreinte sha256 pour " + ok_url +
           " : mise a jour refusee (integrite non verifiable)",
       1},
      {record_for("/dl/ok.deb", digest + " "),
       "Telechargement echoue: SHA256 mismatch: expected " + digest + " , got " + digest, 1},
      {record_for("/dl/ok.deb", sha256_hex("other")),
       "Telechargement echoue: SHA256 mismatch: expected " + sha256_hex("other") + ", got " + digest, 1},
  };
  // Each case gets a check server of its own and a configuration that points to it, while the
  // package address stays on the fixture's server. downloads() therefore counts package requests
  // only there, and the difference from before belongs to this case.
  for (const auto& c : cases) {
    const size_t before = downloads().size();
    ManagementServer check;
    check.on_get("/update/check", ManagementServer::reply(200, to_compact(c.record)));
    root.write(paths.config_file,
               "[sender]\nserver_url = \"" + check.base_url() + "\"\nverify_tls = false\n");
    const auto reply = run();
    EXPECT_FALSE(reply.success);
    EXPECT_EQ(reply.value, c.text);
    EXPECT_EQ(downloads().size() - before, c.downloads) << c.text;
    // Looks for the directory as well as the package: a refusal must not even leave an empty
    // update directory.
    EXPECT_TRUE(entries(paths.tmp_dir).empty()) << c.text;
  }
  EXPECT_FALSE(fs::exists(log / "pkexec.args"));
}

TEST_F(UpdateInstallTest, CheckAndConfigurationFailuresAreWrapped) {
  server.on_get("/update/check", ManagementServer::reply(500, ""));
  const auto check = run();
  EXPECT_FALSE(check.success);
  EXPECT_EQ(check.value, "Check failed: Update check returned 500 Internal Server Error");

  // The configuration is read again on each run, so removing it now is enough to make the second
  // call fail before any check.
  fs::remove(paths.config_file);
  const auto config = run();
  EXPECT_FALSE(config.success);
  EXPECT_EQ(config.value, "Config error: Cannot read config: No such file or directory (os error 2)");
}

TEST_F(UpdateInstallTest, PkexecMissingFailsButACancelledDialogStillAnswersSuccess) {
  server.on_get("/dl/.*", ManagementServer::reply(200, kPackage));
  serve_record(record_for("/dl/p.deb", sha256_hex(kPackage)));

  // The pkexec from SetUp exits with 126, yet the answer is a success: the reply depends on pkexec
  // being started, not on how it ends.
  const auto cancelled = run();
  ASSERT_TRUE(cancelled.success) << cancelled.value;
  EXPECT_EQ(cancelled.value, "Installation de v2.4.0 en cours... L'application va redemarrer.");
  EXPECT_TRUE(wait_for(log / "pkexec.args"));

  // With a PATH that names a directory which does not exist, pkexec cannot be found, and the start
  // itself fails with error 2.
  setenv("PATH", (root.path() / "nothing").c_str(), 1);  // restored by TempRoot
  const auto missing = run();
  EXPECT_FALSE(missing.success);
  EXPECT_EQ(missing.value, "Echec execution: No such file or directory (os error 2)");
  // Each installation has its own directory; the script stays beside the package.
  const auto made = entries(paths.tmp_dir);
  // One directory from the cancelled run and one from the run without pkexec. Package and script
  // are written before pkexec is started, so both are present even where the start failed.
  ASSERT_EQ(made.size(), 2u);
  for (const auto& dir : made) {
    EXPECT_TRUE(fs::exists(dir / "p.deb"));
    EXPECT_EQ(mode_of(dir / "quorel_update.sh"), 0600u);
  }
}

TEST_F(UpdateInstallTest, WriteFailuresNameThePackageOrTheScript) {
  server.on_get("/dl/.*", ManagementServer::reply(200, kPackage));
  // A package that the server names like the script: the script is never
  // written over it.
  serve_record(record_for("/dl/quorel_update.sh", sha256_hex(kPackage)));
  // The package takes the last part of its address as its file name, here the script's own. The
  // script must be created as a new file, so the clash ends in error 17 and the package keeps its
  // bytes.
  const auto clash = run();
  EXPECT_FALSE(clash.success);
  EXPECT_EQ(clash.value, "Failed to write update script: File exists (os error 17)");
  ASSERT_EQ(entries(paths.tmp_dir).size(), 1u);
  EXPECT_EQ(TempRoot::read(entries(paths.tmp_dir)[0] / "quorel_update.sh"), kPackage);
  EXPECT_FALSE(fs::exists(log / "pkexec.args"));

  // No tmp directory to create the update directory in.
  fs::remove_all(paths.tmp_dir);
  // The message shows the directory template with its X letters unreplaced, since no directory was
  // made. The last part of the path is the package's name, still the one served above, not the
  // script.
  const auto no_tmp = run();
  EXPECT_FALSE(no_tmp.success);
  EXPECT_EQ(no_tmp.value, "Telechargement echoue: Failed to write update to " +
                              (paths.tmp_dir / "quorel_updateXXXXXX" / "quorel_update.sh").string());
}

TEST_F(UpdateInstallTest, PackageNamesTimeOutsAndUnreachableAddresses) {
  server.on_get("/dl/.*", ManagementServer::reply(200, kPackage));
  server.on_get("/slow/p.deb", server.endless_body());
  const std::string digest = sha256_hex(kPackage);
  // Calls download_update directly, without the check or the configuration, so that one address at
  // a time can be tried. The false is verify_tls, needed for the self-signed server.
  auto in = [&](const std::string& path) {
    UpdateInfo info;
    info.download_url = server.base_url() + path;
    info.sha256 = digest;
    return download_update(info, false, paths.tmp_dir);
  };
  auto dir_end = in("/dl/");
  ASSERT_TRUE(dir_end.ok()) << dir_end.error();
  // An address ending in a slash leaves no last part to name the file after, so a fixed name is
  // used.
  EXPECT_EQ(dir_end->filename(), "quorel-update");
  auto query = in("/dl/get?file=p.deb&v=2");
  ASSERT_TRUE(query.ok()) << query.error();
  // The query stays part of the file name; it is not cut at the question mark.
  EXPECT_EQ(query->filename(), "get?file=p.deb&v=2");
  EXPECT_EQ(TempRoot::read(*query), kPackage);
  // Both downloads share tmp_dir but get separate directories, so equal package names could not
  // collide.
  EXPECT_NE(query->parent_path(), dir_end->parent_path());

  // The certificate setting applies to the download too.
  UpdateInfo verified;
  verified.download_url = server.base_url() + "/dl/p.deb";
  verified.sha256 = digest;
  auto untrusted = download_update(verified, true, paths.tmp_dir);
  ASSERT_FALSE(untrusted.ok());
  EXPECT_EQ(untrusted.error(), "Failed to download update");

  UpdateInfo slow;
  slow.download_url = server.base_url() + "/slow/p.deb";
  slow.sha256 = digest;
  // The body never ends, so only the 300 ms limit stops the read. The error speaks of the body,
  // not of the download, because the answer had already begun.
  auto timed_out = download_update(slow, false, paths.tmp_dir, 300ms);
  ASSERT_FALSE(timed_out.ok());
  EXPECT_EQ(timed_out.error(), "Failed to read update body");

  for (const std::string url :
       {"http://127.0.0.1:1/p.deb", "ftp://127.0.0.1/p.deb", "file:///etc/hostname"}) {
    UpdateInfo info;
    info.download_url = url;
    info.sha256 = digest;
    auto refused = download_update(info, false, paths.tmp_dir);
    ASSERT_FALSE(refused.ok()) << url;
    EXPECT_EQ(refused.error(), "Failed to download update") << url;
  }
}

TEST_F(UpdateInstallTest, ThePackageHeldInMemoryIsBoundedByItsSizeOrTheLimit) {
  // The fixed limit made small: a package that no record bounds is read up
  // to it and no further, whatever size the record announces beyond it.
  const std::string big(3u << 20, 'p');
  server.on_get("/dl/big.deb", ManagementServer::reply(200, big, "application/octet-stream"));
  const size_t limit = 1u << 20;
  struct Case {
    std::optional<uint64_t> size_bytes;
    size_t limit;
    bool accepted;
  };
  // The smaller of the announced size and the limit decides, and a body of exactly that many bytes
  // passes. In the third case the limit is 6 MiB, so only the announced size, one byte short, can
  // refuse it.
  const Case cases[] = {
      {std::nullopt, limit, false},             // no size: the limit holds
      {big.size(), limit, false},               // a size beyond the limit does not lift it
      {big.size() - 1, big.size() * 2, false},  // one byte over the announced size
      {big.size(), big.size(), true},           // exactly the announced size
      {std::nullopt, big.size(), true},         // exactly the limit
  };
  for (const auto& c : cases) {
    UpdateInfo info;
    info.download_url = server.base_url() + "/dl/big.deb";
    info.sha256 = sha256_hex(big);
    info.size_bytes = c.size_bytes;
    auto package = download_update(info, false, paths.tmp_dir, kUpdateDownloadTimeout, c.limit);
    EXPECT_EQ(package.ok(), c.accepted) << c.size_bytes.value_or(0) << " " << c.limit;
    if (!package.ok()) {
      EXPECT_EQ(package.error(), "Failed to read update body");
    }
  }
  // One directory for each of the two accepted cases; the three refused ones left none.
  EXPECT_EQ(entries(paths.tmp_dir).size(), 2u);
}

TEST_F(UpdateInstallTest, PkexecGetsTheConsolesOwnInputAndSession) {
  server.on_get("/dl/.*", ManagementServer::reply(200, kPackage));
  serve_record(record_for("/dl/p.deb", sha256_hex(kPackage)));
  // The console's input for this test: a file of its own, so that it cannot
  // be mistaken for /dev/null.
  const fs::path input = root.write("console-input", "typed on the terminal\n");
  // Keeps the test program's own input open under another number so that it can be put back after
  // the run.
  const int saved = dup(0);
  const int file = open(input.c_str(), O_RDONLY);
  ASSERT_GE(file, 0);
  ASSERT_EQ(dup2(file, 0), 0);
  close(file);
  // pkexec reports what its input is and reads it, and its session.
  root.stand_in("pkexec", "readlink /proc/$$/fd/0 > '" + (log / "stdin").string() + "'\nhead -n1 >> '" +
                              (log / "stdin").string() +
                              "'\nread -r _ _ _ _ _ sid _ < /proc/$$/stat\necho $sid > '" +
                              (log / "sid.tmp").string() + "'\nmv '" + (log / "sid.tmp").string() + "' '" +
                              (log / "sid").string() + "'\n");
  const auto reply = run();
  // Put back before the first ASSERT, which would leave the function at once and keep the replaced
  // input for the tests that follow.
  dup2(saved, 0);
  close(saved);
  ASSERT_TRUE(reply.success) << reply.value;
  ASSERT_TRUE(wait_for(log / "sid"));
  EXPECT_EQ(lines_of(TempRoot::read(log / "stdin")),
            (std::vector<std::string>{fs::canonical(input).string(), "typed on the terminal"}));
  // A child started in a session of its own would report a different number here.
  EXPECT_EQ(TempRoot::read(log / "sid"), std::to_string(getsid(0)) + "\n");
}

}  // namespace
}  // namespace quorel

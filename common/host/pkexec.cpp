/*
 * Runs a program through pkexec by putting its name before its arguments and capturing both
 * streams, then turns the result into one text.
 */
#include "common/host/pkexec.hpp"

#include "common/host/process.hpp"
#include "common/text/utf8.hpp"

namespace quorel {

// The copy is made while the repaired temporary is still alive.
std::string output_text(const std::string& bytes) { return std::string(trim_unicode(repair_utf8(bytes))); }

Result<std::string> run_pkexec(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  auto run = run_capture("pkexec", argv);
  if (!run) return fail("Echec execution: " + run.error());
  if (run->success()) return output_text(run->stdout_bytes);
  // A dismissed password prompt ends here too, as pkexec then exits with a non-zero status.
  return fail(output_text(run->stdout_bytes) + " " + output_text(run->stderr_bytes));
}

}  // namespace quorel

// quorel-edr-gui: the desktop console of the Quorel EDR agent.
#include <glib.h>
#include <unistd.h>

#include <cstdio>

#include "ui/commands/command_context.hpp"
#include "ui/commands/command_table.hpp"
#include "ui/shell/application.hpp"

namespace {

// The host as the commands see it, for the life of the process (tasks still
// running when the window closes may use it until the process ends).
const quorel::CommandContext& host_context() {
  static const auto* context = new quorel::CommandContext();
  return *context;
}

// The program's command handler as the channel sees it.
bool invoke_handler_shim(quorel::CommandRequest request) {
  return quorel::command_dispatcher(std::move(request), host_context());
}

}  // namespace

int main() {
  // Fixed, so that a renamed binary keeps the page's stored language.
  g_set_prgname("quorel-edr-gui");
  host_context();
  const int status = quorel::run_application({invoke_handler_shim, {}});
  std::fflush(stdout);
  std::fflush(stderr);
  // Tasks may still be running: end now, waiting for none of them.
  _exit(status);
}

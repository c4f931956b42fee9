// Rows of the command table: envoyer_support: a support message to the management server.
#include "common/host/machine_identity.hpp"
#include "common/server/support_request.hpp"
#include "ui/commands/command_table.hpp"

namespace quorel {

std::vector<CommandRow> support_commands() {
  return {
      {"envoyer_support", Runs::task,
       [](const Args& args, const CommandContext& context) -> Result<Json> {
         auto commentaire = args.text("commentaire");
         if (!commentaire) return std::move(commentaire).take_error();
         auto diagnostic = args.optional_text("diagnostic");
         if (!diagnostic) return std::move(diagnostic).take_error();
         auto contact = args.optional_text("contact");
         if (!contact) return std::move(contact).take_error();
         auto captures = args.optional_captures("captures");
         if (!captures) return std::move(captures).take_error();

         SupportMessage message{std::move(*commentaire), std::move(*diagnostic), std::move(*contact),
                                std::move(*captures).value_or(std::vector<Capture>{})};
         // The host is asked about only once the message has passed its checks.
         const auto learn_sender = [&context] {
           return SupportSender{machine_identity(context.paths, "").hostname, platform_name(context.paths)};
         };
         auto answer = send_support_request(context.paths, message, learn_sender);
         if (!answer) return std::move(answer).take_error();
         return Json(std::move(*answer));
       }},
  };
}

}  // namespace quorel

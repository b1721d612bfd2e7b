#pragma once
// The page's dialog operations:
//   dialog.open {directory?, filters?: [{name, extensions}], defaultPath?, title?} -> path | null
//   dialog.save {filters?, defaultPath?, title?}                                   -> path | null
//   dialog.message / dialog.confirm / dialog.ask {message, title?, kind?}           -> bool
// kind is "info", "warning" or "error"; message shows OK, confirm OK/Cancel, ask Yes/No.
#include "platform/core/router.hpp"
#include "platform/plugins/dialog.hpp"

namespace ostrel {

void add_dialog_commands(Router& router, DialogService& dialogs);

}  // namespace ostrel

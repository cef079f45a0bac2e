#pragma once
// The support request e-mail: composed from the Ente's data, handed to the mail program.

#include <optional>

#include "data/Config.h"
#include "platform/ui/Mail.h"

namespace app {

inline const QString kSupportAddress = QStringLiteral("assistenza@quorvi.it");

// The message to the support service; nothing while the Ente's name is not set (blanks
// only count as not set).
std::optional<platform::MailMessage> supportMessage(const data::EnteConfig& ente);

}  // namespace app

#pragma once
// Per-user protection of secrets stored in settings files: a libsodium secret box under a key kept
// in the user's config folder (mode 0600). The stored form is text.
#include <optional>
#include <string>

namespace win {

// Raises std::runtime_error when the user's key cannot be made.
std::string ProtectSecret(const std::string& clearText);

// Nothing when the text is not a secret protected with this user's key.
std::optional<std::string> UnprotectSecret(const std::string& stored);

}  // namespace win

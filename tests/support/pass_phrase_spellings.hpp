#pragma once
// The ways a device's JSON may carry a network pass phrase, for the tests that no log line of
// any device family shows it: every spelling holds kSecret as the value of a member that a
// JSON reader knows as "password".
#include <string>
#include <string_view>
#include <vector>

namespace tarvic_core::testing_support {

inline constexpr std::string_view kSecret = "K7qZpw";

struct PassPhraseSpelling {
  std::string name;
  std::string members;  // members to put after "status" in an object: `"status": "OK", <members>`
};

inline std::vector<PassPhraseSpelling> pass_phrase_spellings() {
  return {
      {"plain", R"("password": "K7qZpw")"},
      {"escaped letter", R"("pass\u0077ord": "K7qZpw")"},
      {"escaped first letter", R"("\u0070assword": "K7qZpw")"},
      {"nested", R"("wifi": {"ssid": "lab", "password": "K7qZpw"})"},
      {"in a list", R"("networks": [{"ssid": "lab", "password": "K7qZpw"}])"},
      {"repeated", R"("password": "K7qZpw", "password": "K7qZpw")"},
      {"no blanks", R"("password":"K7qZpw")"},
  };
}

// A reply of status `status` that holds the spelling; `cut` leaves its end off (a reply cut short
// or broken, which no JSON reader takes).
inline std::string reply_with(const PassPhraseSpelling& spelling, std::string_view status = "OK", bool cut = false) {
  std::string text = R"({"status": ")" + std::string(status) + R"(", )" + spelling.members + "}";
  if (cut) text.resize(text.rfind("K7qZpw") + 6);
  return text;
}

// The lines of `messages` that show the secret.
inline std::vector<std::string> lines_showing_secret(const std::vector<std::string>& messages) {
  std::vector<std::string> found;
  for (const std::string& message : messages) {
    if (message.find(kSecret) != std::string::npos) found.push_back(message);
  }
  return found;
}

}  // namespace tarvic_core::testing_support

/*
 * Takes the override, or the system's first preferred locale when that is empty, and normalizes
 * either one the same way.
 */
#include "platform/services/Localization.hpp"

#include <SDL2/SDL.h>

#include <cctype>

namespace swathe {
namespace {

std::string& Override() {
  static std::string code;
  return code;
}

std::string SystemLanguage() {
  // Reads the locale settings only; no SDL subsystem needs to be started.
  SDL_Locale* locales = SDL_GetPreferredLocales();
  std::string code;
  if (locales && locales[0].language) {
    code = locales[0].language;
    if (locales[0].country && *locales[0].country) code += std::string("-") + locales[0].country;
  }
  // Freed only after the language and country were copied into code.
  SDL_free(locales);
  return code;
}

}  // namespace

std::string Localization::Normalize(const std::string& code) {
  std::string out;
  bool region = false;
  for (char c : code) {
    if (c == '.' || c == '@') break;
    if (c == '_' || c == '-') {
      // Stays set from the first separator on, so all later letters become upper case:
      // "zh_hans_cn" gives "zh-HANS-CN".
      region = true;
      out += '-';
      continue;
    }
    const auto u = static_cast<unsigned char>(c);
    out += static_cast<char>(region ? std::toupper(u) : std::tolower(u));
  }
  return out;
}

std::string Localization::CurrentLanguage() {
  std::string code = Override().empty() ? SystemLanguage() : Override();
  code = Normalize(code);
  // Tested after normalizing, since a code like ".UTF-8" is not empty but leaves nothing.
  return code.empty() ? "en" : code;
}

void Localization::SetOverride(std::string code) { Override() = std::move(code); }

}  // namespace swathe

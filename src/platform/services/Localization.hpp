// The player's preferred language, as a code like "en-US", "zh-CN" or "zh"
// (language, then the region when the system names one). On the desktop it is
// the first of the system's preferred locales; tests and tools can put any
// code in its place.
#pragma once

#include <string>

namespace swathe {

class Localization {
 public:
  // The override when one is set, else the system's choice; "en" when the
  // system names none.
  static std::string CurrentLanguage();
  // Replaces the system's answer (for tests and tools); empty restores it.
  static void SetOverride(std::string code);
  // "zh_cn" and "ZH-CN" both become "zh-CN": lower-case language, upper-case
  // region, joined by '-'. Anything after a '.' or '@' (encodings) is dropped.
  static std::string Normalize(const std::string& code);
};

}  // namespace swathe

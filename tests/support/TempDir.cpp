/*
 * Has mkdtemp create a uniquely named directory, and removes it without throwing on failure.
 */
#include "support/TempDir.hpp"

#include <stdlib.h>

#include <stdexcept>
#include <string>
#include <system_error>

namespace swathe::test {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "swathe-test-XXXXXX").string();
  // Rewrites the X's in place, so path_ is copied only afterwards.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace swathe::test

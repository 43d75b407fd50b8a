/*
 * Each answer is tried from its preferred source first, then from a weaker one, and comes back
 * empty when the last gives no usable path.
 */
#include "store/store_place.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::string DefaultStoreFile(std::string* why) {
  std::string state = Env("XDG_STATE_HOME");
  if (!state.starts_with("/")) {
    std::string home = Env("HOME");
    if (home.empty()) {
      // Asked only when HOME is unset or empty; a relative HOME goes straight to the error below.
      if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    }
    if (!home.starts_with("/")) {
      *why = "неизвестна домашняя папка (HOME не задана или задана не полным путём)";
      return "";
    }
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    // A home of "/" counts as empty here, giving "/.local/state" rather than "//.local/state".
    state = (home == "/" ? "" : home) + "/.local/state";
  }
  while (state.size() > 1 && state.back() == '/') state.pop_back();
  return state + "/tvshelf/state.sqlite";
}

std::string CatalogueFolderKey() {
  // realpath allocates the result with malloc, hence free as the deleter.
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath("film", nullptr), &std::free);
  if (real) return real.get();
  char here[PATH_MAX];
  if (::getcwd(here, sizeof here) == nullptr) return "";
  const std::string dir = here;
  return dir + (dir.ends_with("/") ? "" : "/") + "film";
}

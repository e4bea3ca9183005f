#pragma once
// Locales for the tests that run under a user's language (es_ES.UTF-8, es_CO.UTF-8, ...): the
// system's own when it has them made, else ones made with localedef into a folder of the test
// program's own, reached through LOCPATH.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/temp_dir.h"

extern char** environ;

namespace koru2::test {

// The environment changes a child needs to have `name` ("es_ES.UTF-8"): none when the system
// has it, else LOCPATH. Empty optional when it cannot be made (the locales' sources missing).
inline std::optional<std::vector<std::string>> locale_env(const std::string& name) {
  if (locale_t l = ::newlocale(LC_ALL_MASK, name.c_str(), nullptr)) {
    ::freelocale(l);
    return std::vector<std::string>{};
  }
  static std::unique_ptr<TempDir> folder;
  static std::map<std::string, bool> made;
  if (!folder) folder = std::make_unique<TempDir>();
  if (!made.contains(name)) {
    // es_ES.UTF-8: the definition es_ES in the character set UTF-8.
    const std::string definition = name.substr(0, name.find('.'));
    const std::string output = folder->file(name), log = folder->file(name + ".log");
    std::vector<std::string> argv = {"localedef", "-i", definition, "-f", "UTF-8", output};
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawnp(&pid, "localedef", &actions, nullptr, args.data(), environ) == 0) waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    // localedef warns about some definitions (exit 1) and still writes them.
    made[name] = std::filesystem::exists(output + "/LC_MESSAGES");
  }
  if (!made[name]) return std::nullopt;
  return std::vector<std::string>{"LOCPATH=" + folder->path};
}

}  // namespace koru2::test

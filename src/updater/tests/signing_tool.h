#pragma once
// Test helpers: keys and signatures made by the real minisign tool, so the checks run against the
// format as the release is signed, not as this program reads it.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sodium.h>

#include "files/tests/temp_folder.h"

namespace qw::updater::testing {

using files::testing::TempFolder;
using files::testing::read_bytes;
using files::testing::write_bytes;

inline std::string to_base64(const std::string& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// Runs a program with arguments (no shell); true when it exits with status 0.
inline bool run_tool(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    std::freopen("/dev/null", "r", stdin);
    std::freopen("/dev/null", "w", stdout);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct SigningKey {
  std::filesystem::path secret;
  std::string configured;  // base64 of the public key file, as the configuration holds it
};

inline SigningKey make_key(const TempFolder& folder, const std::string& name) {
  SigningKey key{folder / (name + ".key"), {}};
  const std::string pub = folder / (name + ".pub");
  EXPECT_TRUE(run_tool({"minisign", "-G", "-W", "-p", pub, "-s", key.secret.string()}))
      << "minisign must be installed (Debian package minisign)";
  key.configured = to_base64(read_bytes(pub));
  return key;
}

enum class Form { prehashed, legacy };

// The .minisig text for `file`, with `trusted_comment`.
inline std::string sign(const SigningKey& key, const std::filesystem::path& file, const std::string& trusted_comment,
                        Form form = Form::prehashed) {
  const auto out = std::filesystem::path(file.string() + ".minisig");
  std::vector<std::string> args{"minisign", "-S", "-s", key.secret.string(), "-m", file.string(), "-x", out.string(),
                                "-t", trusted_comment};
  if (form == Form::legacy) args.push_back("-l");
  EXPECT_TRUE(run_tool(args)) << "minisign could not sign " << file;
  return read_bytes(out);
}

}  // namespace qw::updater::testing

#pragma once
// The built-in configuration (config/ in the source tree, linked into the executable) and the
// application context built from it once at start.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/expected.h"
#include "lib/assets.h"
#include "lib/permissions.h"

namespace qw::shell {

struct WindowConfig {
  std::string label;
  bool create = false;
  std::string url;  // relative to the program's own origin
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
};

struct PackageInfo {
  std::string name;          // "Quorvallen Writer"
  std::string version;       // "0.2.6"
  std::string description;
  std::string package_name;  // "quorvallen-writer"
  std::string authors;
};

struct AboutInfo {
  std::string copyright;
  std::string publisher;
  std::string comments;
  std::string notices;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;
  std::string install_mode;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;  // names the data and log folders
  std::vector<WindowConfig> windows;
  CspPolicy csp;
  UpdaterConfig updater;
  AboutInfo about;
};

struct AppContext {
  AppConfig config;
  PackageInfo package;
  AssetTable assets;
  std::vector<std::span<const std::uint8_t>> icons;  // PNG images, smallest first
  PagePermissions permissions;
};

// The configuration texts as linked in.
std::string_view builtin_app_json();
std::string_view builtin_permissions_json();

qw::Expected<AppConfig, std::string> parse_app_config(std::string_view json_text, PackageInfo* package = nullptr);
// Builds the context from the linked-in configuration; fails only on a damaged build.
qw::Expected<AppContext, std::string> create_app_context(AssetTable assets);

// The first window entry labelled exactly `label`.
const WindowConfig* find_window(const AppConfig& config, std::string_view label);

}  // namespace qw::shell

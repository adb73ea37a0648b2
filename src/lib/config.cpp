#include "lib/config.h"

#include <nlohmann/json.hpp>

extern "C" const char qw_config_app_json[];
extern "C" const char qw_config_permissions_json[];
extern "C" const unsigned char* const qw_config_icons[];
extern "C" const unsigned long qw_config_icon_sizes[];
extern "C" const unsigned long qw_config_icon_count;

namespace qw::shell {

std::string_view builtin_app_json() { return qw_config_app_json; }
std::string_view builtin_permissions_json() { return qw_config_permissions_json; }

qw::Expected<AppConfig, std::string> parse_app_config(std::string_view json_text, PackageInfo* package) {
  try {
    auto doc = nlohmann::json::parse(json_text);
    AppConfig config;
    config.product_name = doc.at("productName").get<std::string>();
    config.version = doc.at("version").get<std::string>();
    config.identifier = doc.at("identifier").get<std::string>();
    for (const auto& w : doc.at("windows")) {
      WindowConfig window;
      window.label = w.at("label").get<std::string>();
      window.create = w.value("create", true);
      window.url = w.value("url", std::string("index.html"));
      window.title = w.value("title", config.product_name);
      window.width = w.value("width", 800);
      window.height = w.value("height", 600);
      window.min_width = w.value("minWidth", 0);
      window.min_height = w.value("minHeight", 0);
      config.windows.push_back(std::move(window));
    }
    for (const auto& directive : doc.at("security").at("csp")) {
      config.csp.emplace_back(directive.at(0).get<std::string>(), directive.at(1).get<std::string>());
    }
    const auto& updater = doc.at("updater");
    config.updater.endpoints = updater.at("endpoints").get<std::vector<std::string>>();
    config.updater.pubkey = updater.at("pubkey").get<std::string>();
    config.updater.install_mode = updater.value("installMode", std::string("passive"));
    const auto about = doc.value("about", nlohmann::json::object());
    config.about.copyright = about.value("copyright", std::string());
    config.about.publisher = about.value("publisher", std::string());
    config.about.comments = about.value("comments", std::string());
    config.about.notices = about.value("notices", std::string());
    if (package) {
      const auto& p = doc.at("package");
      package->name = config.product_name;
      package->version = config.version;
      package->description = p.value("description", config.product_name);
      package->package_name = p.at("name").get<std::string>();
      package->authors = p.value("authors", std::string());
    }
    return config;
  } catch (const std::exception& e) {
    return qw::unexpected(std::string("the built-in configuration is malformed: ") + e.what());
  }
}

qw::Expected<AppContext, std::string> create_app_context(AssetTable assets) {
  AppContext context;
  auto config = parse_app_config(builtin_app_json(), &context.package);
  if (!config) return qw::unexpected(std::move(config).error());
  context.config = std::move(*config);
  nlohmann::json permissions_doc;
  try {
    permissions_doc = nlohmann::json::parse(builtin_permissions_json());
  } catch (const std::exception& e) {
    return qw::unexpected(std::string("the page permission table is malformed: ") + e.what());
  }
  auto permissions = permissions_from_json(permissions_doc);
  if (!permissions) return qw::unexpected(std::move(permissions).error());
  context.permissions = std::move(*permissions);
  for (unsigned long i = 0; i < qw_config_icon_count; ++i) {
    context.icons.emplace_back(qw_config_icons[i], qw_config_icon_sizes[i]);
  }
  context.assets = std::move(assets);
  return context;
}

const WindowConfig* find_window(const AppConfig& config, std::string_view label) {
  for (const auto& w : config.windows) {
    if (w.label == label) return &w;
  }
  return nullptr;
}

}  // namespace qw::shell

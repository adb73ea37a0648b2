/*
 * Reads the built-in configuration and permission table from JSON linked in as C strings. It
 * assembles them, the icons and the asset table into one application context. parse_app_config
 * fills an AppConfig and, when asked, a PackageInfo; it records problems in one JsonFields and
 * tests for failure once at the end. create_app_context parses the config, then the permissions,
 * then pairs the icon data, and stops at the first failure.
 */
#include "lib/config.h"

#include "lib/json_fields.h"
#include "records/json_value.h"

extern "C" const char qw_config_app_json[];
extern "C" const char qw_config_permissions_json[];
extern "C" const unsigned char* const qw_config_icons[];
extern "C" const unsigned long qw_config_icon_sizes[];
extern "C" const unsigned long qw_config_icon_count;

namespace qw::shell {

// A string_view built from a char pointer stops at the first NUL, so the embedded JSON ends there.
std::string_view builtin_app_json() { return qw_config_app_json; }
std::string_view builtin_permissions_json() { return qw_config_permissions_json; }

namespace {

using records::JsonValue;

// Example: "the built-in configuration is malformed: windows: not a list".
qw::Unexpected<std::string> malformed(std::string_view table, const std::string& why) {
  return qw::unexpected("the " + std::string(table) + " is malformed: " + why);
}

}  // namespace

qw::Expected<AppConfig, std::string> parse_app_config(std::string_view json_text, PackageInfo* package) {
  constexpr std::string_view kTable = "built-in configuration";
  auto doc = records::parse_json(json_text);
  if (!doc) return malformed(kTable, doc.error());
  // Nothing returns early after a failed field, so later fields are still read and checked before
  // the single test at the end.
  JsonFields fields;
  AppConfig config;
  fields.need(*doc, "productName", config.product_name);
  fields.need(*doc, "version", config.version);
  fields.need(*doc, "identifier", config.identifier);

  // A static empty list keeps window_list pointing somewhere valid, so the loop below runs zero
  // times once the failure is recorded.
  static const records::JsonArray kNoWindows;
  const JsonValue* windows = doc->find("windows");
  const records::JsonArray* window_list = windows ? windows->as_array() : nullptr;
  if (window_list == nullptr) {
    fields.fail("windows: not a list");
    window_list = &kNoWindows;
  }
  for (const JsonValue& w : *window_list) {
    WindowConfig window;
    // Defaults are set before the optional reads, so absent keys keep them. The title defaults to
    // productName, which is why that field is read first.
    window.create = true;
    window.url = "index.html";
    window.title = config.product_name;
    fields.need(w, "label", window.label);
    fields.may(w, "create", window.create);
    fields.may(w, "url", window.url);
    fields.may(w, "title", window.title);
    fields.may(w, "width", window.width);
    fields.may(w, "height", window.height);
    fields.may(w, "minWidth", window.min_width);
    fields.may(w, "minHeight", window.min_height);
    config.windows.push_back(std::move(window));
  }

  std::vector<std::vector<std::string>> csp;
  const JsonValue* security = doc->find("security");
  // A missing security object is checked as an empty value, so a missing csp still goes through
  // need().
  fields.need(security ? *security : JsonValue(), "csp", csp);
  for (auto& directive : csp) {
    if (directive.size() != 2) fields.fail("csp: a directive is not a name and a value");
    // Any failure so far, including one from earlier fields, stops copying directives; the config
    // is then discarded at the end.
    if (fields.failed()) break;
    config.csp.emplace_back(std::move(directive[0]), std::move(directive[1]));
  }

  const JsonValue* updater = doc->find("updater");
  const JsonValue& updater_doc = updater ? *updater : JsonValue();
  // The default is set before may(), so "passive" stays when installMode is absent.
  config.updater.install_mode = "passive";
  fields.need(updater_doc, "endpoints", config.updater.endpoints);
  fields.need(updater_doc, "pubkey", config.updater.pubkey);
  fields.may(updater_doc, "installMode", config.updater.install_mode);

  if (const JsonValue* about = doc->find("about")) {
    fields.may(*about, "copyright", config.about.copyright);
    fields.may(*about, "publisher", config.about.publisher);
    fields.may(*about, "comments", config.about.comments);
    fields.may(*about, "notices", config.about.notices);
  }
  // package is optional. Name, version and description start from the product's values, and
  // description is replaced only when the package object gives one.
  if (package) {
    const JsonValue* p = doc->find("package");
    const JsonValue& package_doc = p ? *p : JsonValue();
    package->name = config.product_name;
    package->version = config.version;
    package->description = config.product_name;
    fields.may(package_doc, "description", package->description);
    fields.need(package_doc, "name", package->package_name);
    fields.may(package_doc, "authors", package->authors);
  }
  if (fields.failed()) return malformed(kTable, fields.error());
  return config;
}

qw::Expected<AppContext, std::string> create_app_context(AssetTable assets) {
  AppContext context;
  auto config = parse_app_config(builtin_app_json(), &context.package);
  if (!config) return qw::unexpected(std::move(config).error());
  context.config = std::move(*config);
  auto permissions_doc = records::parse_json(builtin_permissions_json());
  if (!permissions_doc) return malformed("page permission table", permissions_doc.error());
  auto permissions = permissions_from_json(*permissions_doc);
  if (!permissions) return qw::unexpected(std::move(permissions).error());
  context.permissions = std::move(*permissions);
  // Each icon pairs the i-th pointer with the i-th size from the two parallel arrays.
  for (unsigned long i = 0; i < qw_config_icon_count; ++i) {
    context.icons.emplace_back(qw_config_icons[i], qw_config_icon_sizes[i]);
  }
  context.assets = std::move(assets);
  return context;
}

// Returns the first window with the label, or nullptr when none matches.
const WindowConfig* find_window(const AppConfig& config, std::string_view label) {
  for (const auto& w : config.windows) {
    if (w.label == label) return &w;
  }
  return nullptr;
}

}  // namespace qw::shell

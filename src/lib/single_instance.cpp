#include "lib/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "lib/targets.h"
#include "log/log.h"

namespace qw::shell {
namespace {

constexpr const char* kLockName = "instance.lock";

// Absolute, with its links resolved as far as the folder exists, so that two spellings of one
// folder make one name.
std::string comparable_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  auto canonical = std::filesystem::weakly_canonical(std::filesystem::absolute(folder, ec), ec);
  std::string text = (ec ? folder.lexically_normal() : canonical.lexically_normal()).string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Waits for nothing: a lock held elsewhere answers at once. -1 when the lock is held by another
// program; -2 when there is no lock to take (the data folder cannot be made), which the setup of
// the data folder reports later in its own words.
int take_lock(const std::filesystem::path& data_folder) {
  std::error_code ec;
  if (std::filesystem::create_directories(data_folder, ec)) ::chmod(data_folder.c_str(), 0700);
  const int fd = ::open((data_folder / kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -2;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int code = errno;
    ::close(fd);
    return code == EWOULDBLOCK ? -1 : -2;
  }
  return fd;
}

// A session bus the desktop has told us of. With none, the bus library would try to start one of
// its own for the display, which takes seconds and helps nobody: the lock alone decides then.
bool session_bus_known() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat details {};
  return ::stat((std::filesystem::path(runtime) / "bus").c_str(), &details) == 0 && S_ISSOCK(details.st_mode);
}

}  // namespace

std::string instance_id(std::string_view identifier, const std::filesystem::path& data_folder) {
  const std::string folder = comparable_folder(data_folder);
  g_autofree gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, folder.c_str(), -1);
  // A bus name element may not start with a digit.
  return std::string(identifier) + ".f" + std::string(digest, 16);
}

SingleInstance SingleInstance::claim(std::string_view identifier, const std::filesystem::path& data_folder) {
  SingleInstance instance;
  if (session_bus_known()) {
    const std::string id = instance_id(identifier, data_folder);
    instance.application_ = g_application_new(id.c_str(), static_cast<GApplicationFlags>(0));
  }
  g_autoptr(GError) error = nullptr;
  // Without a session bus this succeeds as a program of its own: the lock below decides then.
  if (instance.application_ && g_application_register(instance.application_, nullptr, &error) &&
      g_application_get_is_remote(instance.application_)) {
    g_application_activate(instance.application_);
    if (GDBusConnection* bus = g_application_get_dbus_connection(instance.application_)) {
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }
    instance.outcome_ = Outcome::HandedOver;
    return instance;
  }

  instance.lock_fd_ = take_lock(data_folder);
  if (instance.lock_fd_ == -1) instance.outcome_ = Outcome::AlreadyRunning;
  return instance;
}

SingleInstance::SingleInstance(SingleInstance&& other) noexcept
    : outcome_(other.outcome_),
      application_(std::exchange(other.application_, nullptr)),
      lock_fd_(std::exchange(other.lock_fd_, -1)),
      show_(std::move(other.show_)) {}

SingleInstance::~SingleInstance() { release(); }

void SingleInstance::on_another_start(std::function<void()> show) {
  if (!application_ || outcome_ != Outcome::First) return;
  const bool first_handler = !show_;
  show_ = std::move(show);
  if (first_handler) g_signal_connect(application_, "activate", G_CALLBACK(activated), this);
}

void SingleInstance::activated(GApplication*, gpointer self) {
  log::info(kLibTarget, "another start with this data folder: showing the window");
  auto* instance = static_cast<SingleInstance*>(self);
  if (instance->show_) instance->show_();
}

void SingleInstance::release() {
  if (application_) {
    g_signal_handlers_disconnect_by_data(application_, this);
    // The bus name goes with the connection only when the process ends; a new start of this very
    // process must find it free.
    GDBusConnection* bus = g_application_get_dbus_connection(application_);
    if (bus && outcome_ == Outcome::First) {
      g_autoptr(GVariant) released = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
          g_variant_new("(s)", g_application_get_application_id(application_)), nullptr, G_DBUS_CALL_FLAGS_NONE,
          2000, nullptr, nullptr);
    }
    g_object_unref(application_);
    application_ = nullptr;
  }
  if (lock_fd_ >= 0) {
    ::close(lock_fd_);
    lock_fd_ = -1;
  }
}

}  // namespace qw::shell

#pragma once
// Owning handles for GLib, GObject and WebKit values, so every reference is given back once:
//
//   GPtr<GError, g_error_free> error;        // g_..._finish(..., out(error))
//   ObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
//
// `out()` hands a pointer's address to a function that fills it in.

#include <glib-object.h>

#include <memory>

namespace qw::glib {

template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* value) const {
    if (value != nullptr) Free(value);
  }
};

template <class T, auto Free>
using GPtr = std::unique_ptr<T, FreeWith<Free>>;

template <class T>
using ObjectPtr = GPtr<T, g_object_unref>;
using ErrorPtr = GPtr<GError, g_error_free>;
using CharsPtr = GPtr<gchar, g_free>;
using BytesPtr = GPtr<GBytes, g_bytes_unref>;

// A reference of our own to an object someone else owns.
template <class T>
ObjectPtr<T> take_ref(T* object) {
  return ObjectPtr<T>(object != nullptr ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

// Lets a C function fill in an owning pointer: g_f(..., &error) becomes g_f(..., out(error)).
template <class T, class D>
class OutParam {
 public:
  explicit OutParam(std::unique_ptr<T, D>& owner) : owner_(owner) {}
  ~OutParam() { owner_.reset(raw_); }
  operator T**() { return &raw_; }
  OutParam(const OutParam&) = delete;
  OutParam& operator=(const OutParam&) = delete;

 private:
  std::unique_ptr<T, D>& owner_;
  T* raw_ = nullptr;
};

template <class T, class D>
OutParam<T, D> out(std::unique_ptr<T, D>& owner) {
  return OutParam<T, D>(owner);
}

}  // namespace qw::glib

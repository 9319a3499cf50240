#pragma once

#include <glib-object.h>

#include <utility>

namespace shell::gtk {

// Owns one reference of a reference-counted GLib-style object.
template <class T, T* (*Ref)(T*), void (*Unref)(T*)>
class RefPtr {
 public:
  RefPtr() = default;
  // Takes over a reference the caller already owns (a "transfer full" return value).
  static RefPtr adopt(T* object) {
    RefPtr owner;
    owner.object_ = object;
    return owner;
  }
  // Adds a reference of its own to an object someone else owns.
  static RefPtr share(T* object) { return adopt(object != nullptr ? Ref(object) : nullptr); }

  RefPtr(RefPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  RefPtr& operator=(RefPtr&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  RefPtr(const RefPtr&) = delete;
  RefPtr& operator=(const RefPtr&) = delete;
  ~RefPtr() { reset(); }

  void reset() {
    if (object_ != nullptr) Unref(std::exchange(object_, nullptr));
  }
  // Gives up ownership without dropping the reference.
  T* release() { return std::exchange(object_, nullptr); }
  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

template <class T>
T* gobject_ref(T* object) {
  return static_cast<T*>(g_object_ref(object));
}
template <class T>
void gobject_unref(T* object) {
  g_object_unref(object);
}

template <class T>
using GObjectPtr = RefPtr<T, gobject_ref<T>, gobject_unref<T>>;

// A weak reference to a GObject that can be checked later on the main thread.
class WeakRef {
 public:
  explicit WeakRef(gpointer object) { g_weak_ref_init(&ref_, object); }
  WeakRef(const WeakRef&) = delete;
  WeakRef& operator=(const WeakRef&) = delete;
  ~WeakRef() { g_weak_ref_clear(&ref_); }
  // A strong reference while the object lives, else empty.
  template <class T>
  GObjectPtr<T> lock() {
    return GObjectPtr<T>::adopt(static_cast<T*>(g_weak_ref_get(&ref_)));
  }

 private:
  GWeakRef ref_;
};

}  // namespace shell::gtk

// Owner of one Objective-C object reference (the backend is built without ARC, so every
// object the backend keeps is held by one of these). Like gobject_ptr: adopt() takes over
// a reference the caller owns (alloc/new/copy), share() takes one of its own.
#pragma once

#import <Foundation/Foundation.h>

#include <utility>

namespace shell::cocoa {

template <class T>
class ObjcPtr {
 public:
  ObjcPtr() = default;
  static ObjcPtr adopt(T object) { return ObjcPtr(object); }
  static ObjcPtr share(T object) {
    [(id)object retain];
    return ObjcPtr(object);
  }

  ObjcPtr(const ObjcPtr& other) : object_(other.object_) { [(id)object_ retain]; }
  ObjcPtr(ObjcPtr&& other) noexcept : object_(std::exchange(other.object_, nil)) {}
  ObjcPtr& operator=(ObjcPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~ObjcPtr() { [(id)object_ release]; }

  T get() const { return object_; }
  explicit operator bool() const { return object_ != nil; }
  void reset() { *this = ObjcPtr(); }

 private:
  explicit ObjcPtr(T object) : object_(object) {}

  T object_ = nil;
};

}  // namespace shell::cocoa

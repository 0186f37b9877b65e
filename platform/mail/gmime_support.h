#pragma once

// Ownership of GMime's reference-counted objects, for the mail library's own sources.

#include <gmime/gmime.h>

#include <memory>

namespace platform::mail::detail {

struct GObjectRelease {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <class T>
using GObjectPointer = std::unique_ptr<T, GObjectRelease>;

// GMime wants one initialisation per process before any other call; safe from any thread.
void initialiseGMime();

}  // namespace platform::mail::detail

// The library's public edge: a public operation runs its body through
// NoThrow, so that nothing the standard library throws inside it
// (std::bad_alloc above all) reaches the caller.  The operation returns its
// failure result instead, with one ERROR line; every lock it took is
// released by its guard object on the way out.
#pragma once

#include <exception>
#include <new>

#include "runtime/log.h"

template <typename Result, typename Body>
Result NoThrow(const char* operation, Result failure, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    LogError("%s failed: out of memory\n", operation);
  } catch (const std::exception& e) {
    LogError("%s failed: %s\n", operation, e.what());
  } catch (...) {
    LogError("%s failed\n", operation);
  }
  return failure;
}

template <typename Body>
void NoThrowVoid(const char* operation, Body&& body) noexcept {
  try {
    body();
  } catch (const std::bad_alloc&) {
    LogError("%s failed: out of memory\n", operation);
  } catch (...) {
    LogError("%s failed\n", operation);
  }
}

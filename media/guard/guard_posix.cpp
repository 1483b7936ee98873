// The crash guard on systems where our code runs without one: the function is simply called.
#include "media/guard/guard.h"

bool guard_call(void (*fn)(void* context), void* context) {
  fn(context);
  return true;
}

bool guard_selftest() { return false; }

// The crash guard for calls into platform components (the AVI library, the system imaging component,
// other decoders) that may fault on damaged input: a fault inside the guarded call returns control to
// the guard instead of ending the process. Our own readers never rely on it: they bound every run and
// offset themselves.
//
// Windows: a vectored exception handler catches the hardware faults (access violation, integer divide
// by zero or overflow, illegal or privileged instruction, in-page error, array bounds, misalignment,
// floating-point faults) raised on a thread that is inside guard_call, and resumes the thread at the
// guard, which returns false. Other exceptions (C++ exceptions, debugger notices) pass untouched. The
// jump back skips the destructors of the frames it leaves: the guarded function must own nothing that
// needs releasing when it is cut short. Elsewhere the function simply runs (no guard).
//
// Any thread; guards nest.
#pragma once

#include <type_traits>

// Runs fn(context). True when it returned, false when it faulted.
bool guard_call(void (*fn)(void* context), void* context);

// The same for a callable (a lambda); it must own nothing that needs releasing if it is cut short.
template <class F>
bool guard_run(F&& f) {
  using Fn = std::remove_reference_t<F>;
  return guard_call([](void* context) { (*static_cast<Fn*>(context))(); }, const_cast<void*>(static_cast<const void*>(&f)));
}

// For tests: runs code that faults on purpose (a write to address 0) under the guard; true when the
// guard caught it. Where there is no guard it does not run the fault and returns false.
bool guard_selftest();

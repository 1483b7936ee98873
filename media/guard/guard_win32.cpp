// The crash guard on Windows (mingw has no structured-exception syntax): a vectored exception handler
// that, for a hardware fault on a thread inside guard_call, moves the thread to a landing function
// which jumps back to the guard with __builtin_longjmp. The handler itself only edits the context and
// lets the system resume the thread, so the jump is made from ordinary code.
#include <windows.h>

#include "media/guard/guard.h"

namespace {

struct GuardFrame {
  void* jump[5];  // __builtin_setjmp buffer
  GuardFrame* outer;
};

thread_local GuardFrame* t_innermost = nullptr;

[[noreturn]] void land() {
  GuardFrame* frame = t_innermost;
  __builtin_longjmp(frame->jump, 1);
}

bool is_fault(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
      return true;
    default:
      return false;
  }
}

LONG CALLBACK on_exception(EXCEPTION_POINTERS* info) {
  if (!t_innermost || !is_fault(info->ExceptionRecord->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
  CONTEXT* c = info->ContextRecord;
  // Resume in land() as if it had been called: a 16-byte aligned stack below the faulting frame, with
  // room for a return address that is never used.
#if defined(_M_X64) || defined(__x86_64__)
  c->Rsp = ((c->Rsp - 256) & ~static_cast<DWORD64>(15)) - 8;
  c->Rip = reinterpret_cast<DWORD64>(&land);
#else
  c->Esp = ((c->Esp - 256) & ~static_cast<DWORD>(15)) - 4;
  c->Eip = reinterpret_cast<DWORD>(&land);
#endif
  return EXCEPTION_CONTINUE_EXECUTION;
}

void install_once() {
  static const PVOID handler = AddVectoredExceptionHandler(1, on_exception);
  (void)handler;
}

__attribute__((noinline)) bool run_guarded(void (*fn)(void*), void* context, GuardFrame* frame) {
  if (__builtin_setjmp(frame->jump)) {
    t_innermost = frame->outer;
    return false;
  }
  t_innermost = frame;
  fn(context);
  t_innermost = frame->outer;
  return true;
}

}  // namespace

bool guard_call(void (*fn)(void* context), void* context) {
  install_once();
  GuardFrame frame;
  frame.outer = t_innermost;
  return run_guarded(fn, context, &frame);
}

bool guard_selftest() {
  return !guard_call(
      [](void*) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
      },
      nullptr);
}

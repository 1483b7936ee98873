// The kit's one lock: every exported call holds it for its whole run, so calls from several threads
// take turns.
#pragma once

#include <mutex>

std::mutex& kit_lock();

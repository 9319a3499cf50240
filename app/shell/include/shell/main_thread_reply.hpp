#pragma once

#include <functional>

#include "shell/invocation.hpp"
#include "shell/unique_function.hpp"

namespace shell {

// Queues a task for the main thread; false once the event loop has ended.
using PostToMain = std::function<bool(UniqueFunction<void()>)>;

// A responder for a page call whose answer must be given on the main thread (a web view's
// reply), whatever thread settles it. `answer` runs there exactly once and is released
// there too. Once the loop has ended it never runs and what it holds is let go unreleased:
// toolkit objects must not be freed off the main thread, and the process is ending.
Responder main_thread_responder(PostToMain post, std::function<bool()> is_main_thread,
                                UniqueFunction<void(const Reply&)> answer);

}  // namespace shell

/*
 * Makes a Responder that can be called on any thread but runs its answer on the main thread,
 * directly or through post.
 */
#include "shell/main_thread_reply.hpp"

#include <memory>

namespace shell {

Responder main_thread_responder(PostToMain post, std::function<bool()> is_main_thread,
                                UniqueFunction<void(const Reply&)> answer) {
  using Answer = UniqueFunction<void(const Reply&)>;
  return Responder([answer = std::make_unique<Answer>(std::move(answer)), post = std::move(post),
                    on_main = std::move(is_main_thread)](Reply reply) mutable {
    if (on_main()) {
      (*answer)(reply);
      answer.reset();
      return;
    }
    // Released first, so that a refused task, when destroyed, does not destroy the answer on this
    // thread.
    Answer* raw = answer.release();
    bool queued = post([raw, reply = std::move(reply)]() mutable {
      std::unique_ptr<Answer> owned(raw);
      (*owned)(reply);
    });
    if (!queued) (void)raw;  // left to the process's end, see above
  });
}

}  // namespace shell

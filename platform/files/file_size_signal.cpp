/*
 * Blocks SIGXFSZ for the calling thread on construction, and on destruction takes a signal raised
 * in between before restoring the saved mask. held_ is false when the signal was already blocked
 * or masking failed, so the destructor does nothing.
 */
#include "file_size_signal.h"

#include <pthread.h>
#include <ctime>

namespace kravin::platform {

FileSizeSignalHold::FileSizeSignalHold()
{
    sigemptyset(&signal_);
    sigaddset(&signal_, SIGXFSZ);
    held_ = ::pthread_sigmask(SIG_BLOCK, &signal_, &saved_) == 0 && !sigismember(&saved_, SIGXFSZ);
    sigset_t pending;
    waiting_ = held_ && ::sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ);
}

FileSizeSignalHold::~FileSizeSignalHold()
{
    if (!held_) return;
    sigset_t pending;
    if (!waiting_ && ::sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ)) {
        // A zero timeout takes the pending signal without waiting.
        const timespec none{};
        ::sigtimedwait(&signal_, nullptr, &none);
    }
    ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace kravin::platform

// A write past the process's file-size limit (ulimit -f) raises SIGXFSZ, which ends the
// program unless it is held back. Writers that report such a failure as an error hold
// it back while they write.
#pragma once

#include <csignal>

namespace kravin::platform {

// Holds SIGXFSZ back from the calling thread while it lives, whatever the program does
// with the signal: a write past the file-size limit then fails with EFBIG instead of
// ending the program. The signal such a write raised is taken away again before the
// thread's mask is put back; one that was waiting before is left to the program.
class FileSizeSignalHold {
public:
    FileSizeSignalHold();
    ~FileSizeSignalHold();
    FileSizeSignalHold(const FileSizeSignalHold&) = delete;
    FileSizeSignalHold& operator=(const FileSizeSignalHold&) = delete;

private:
    sigset_t signal_, saved_;
    bool held_ = false;
    bool waiting_ = false;  // one was there before: it is the program's
};

}  // namespace kravin::platform

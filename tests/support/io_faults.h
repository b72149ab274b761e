// Makes one call of the C library fail for the files whose path begins with a given text,
// in the test programs that link support/io_faults.cpp (tests/CMakeLists.txt lists them):
// the library is linked into the program, so its calls reach the program's own fsync,
// fclose and flock, which hand every other call on to the C library.
#ifndef TARV_TESTS_SUPPORT_IO_FAULTS_H
#define TARV_TESTS_SUPPORT_IO_FAULTS_H

#include <string>

namespace tarvtest {

enum class IoCall {
    kFsync,   // fsync fails
    kFclose,  // fclose closes the file and reports a failure
    kUnlock,  // flock with LOCK_UN fails and leaves the lock (a close still drops it)
};

// While it lives, the call fails with EIO for a descriptor whose file's path begins with
// prefix, at most times times (-1: every time). One at a time.
class IoFault {
public:
    IoFault(IoCall call, std::string prefix, int times = -1);
    ~IoFault();
    IoFault(const IoFault &) = delete;
    IoFault &operator=(const IoFault &) = delete;
    // The failures it made so far.
    int Hits() const;
};

}  // namespace tarvtest

#endif

// Makes one call of the C library fail for the files whose path begins with a given text,
// in the test programs that link support/io_faults.cpp (tests/CMakeLists.txt lists them):
// the library is linked into the program, so its calls reach the program's own fsync,
// fclose, flock and fdopen, which hand every other call on to the C library.
#ifndef TARV_TESTS_SUPPORT_IO_FAULTS_H
#define TARV_TESTS_SUPPORT_IO_FAULTS_H

#include <functional>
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

// While it lives, action runs once, right after the library first opens a text file whose
// path begins with prefix (the library reads them through fdopen): the code under test goes
// on reading the file it opened, and whatever it opens next is what action left there.
class AfterOpen {
public:
    AfterOpen(std::string prefix, std::function<void()> action);
    ~AfterOpen();
    AfterOpen(const AfterOpen &) = delete;
    AfterOpen &operator=(const AfterOpen &) = delete;
    bool Ran() const;
};

}  // namespace tarvtest

#endif

// Owning guards for the library's heap records, shared by every implementation file.
#ifndef TARV_LIB_COMMON_GUARD_H
#define TARV_LIB_COMMON_GUARD_H

#include <dirent.h>
#include <glob.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "tarv/owner.h"

namespace tarv {

// tarv::Owner, the owner of a library record, is in tarv/owner.h beside the records.

// Lends an owner's pointer to a function that sets it through its address, to fill it or to
// grow a list whose head may move, and owns whatever the function leaves there:
//   tarv::SpaceListOwner spaces;
//   TARVSpaceInfoEnumAll(type, tarv::Addr(spaces));
// The owner is empty until the call's full expression ends, so the same call must not read it.
template <class Ptr>
class AddrOf {
public:
    explicit AddrOf(Ptr &owner) : owner_(owner), p_(owner.release()) {}
    AddrOf(const AddrOf &) = delete;
    AddrOf &operator=(const AddrOf &) = delete;
    ~AddrOf() { owner_.reset(p_); }
    operator typename Ptr::pointer *() { return &p_; }

private:
    Ptr &owner_;
    typename Ptr::pointer p_;
};
template <class Ptr>
AddrOf<Ptr> Addr(Ptr &owner)
{
    return AddrOf<Ptr>(owner);
}

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
// A block from malloc, calloc or realloc.
template <class T>
using MallocPtr = std::unique_ptr<T, FreeDeleter>;

struct FileCloser {
    void operator()(std::FILE *fp) const { std::fclose(fp); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct DirCloser {
    void operator()(DIR *d) const { closedir(d); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// The results of a glob() into a caller's glob_t, freed with globfree.
using GlobPtr = Owner<glob_t, globfree>;

// Runs a clean-up on every way out of a scope, for records that have no owner of their own
// here: tarv::ScopeExit freeTasks([&] { TARVSchedTaskListFree(&tasks); });
template <class F>
class ScopeExit {
public:
    explicit ScopeExit(F f) : f_(std::move(f)) {}
    ScopeExit(const ScopeExit &) = delete;
    ScopeExit &operator=(const ScopeExit &) = delete;
    ~ScopeExit() { f_(); }

private:
    F f_;
};

// A fresh file made by mkstemp from a template ending in "XXXXXX", removed on every way
// out. ok() is false when it could not be made (errno tells why).
class TempFile {
public:
    explicit TempFile(std::string pattern) : path_(std::move(pattern))
    {
        const int fd = mkstemp(path_.data());
        if (fd < 0)
            path_.clear();
        else
            close(fd);
    }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    ~TempFile()
    {
        if (!path_.empty())
            unlink(path_.c_str());
    }
    bool ok() const { return !path_.empty(); }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

}  // namespace tarv

#endif

// Owning guards for the library's heap records, shared by every implementation file.
#ifndef TARV_LIB_COMMON_GUARD_H
#define TARV_LIB_COMMON_GUARD_H

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "tarv/hash.h"
#include "tarv/list.h"

namespace tarv {

// Frees a string list on every way out. The mutators take the address of the list
// pointer because the block may move, so the guard holds the pointer itself: pass
// &guard.p (or guard.addr()) to them and read guard.p afterwards.
struct ListOwner {
    TLIBSZLIST *p = nullptr;
    ListOwner() = default;
    explicit ListOwner(TLIBSZLIST *list) : p(list) {}
    ListOwner(const ListOwner &) = delete;
    ListOwner &operator=(const ListOwner &) = delete;
    ~ListOwner() { TLIBCSzListFree(p); }
    TLIBSZLIST **addr() { return &p; }
    TLIBSZLIST *release()
    {
        TLIBSZLIST *out = p;
        p = nullptr;
        return out;
    }
};

// The same for a string hash.
struct HashOwner {
    TLIBSZHASH *p = nullptr;
    HashOwner() = default;
    explicit HashOwner(TLIBSZHASH *hash) : p(hash) {}
    HashOwner(const HashOwner &) = delete;
    HashOwner &operator=(const HashOwner &) = delete;
    ~HashOwner() { TLIBCSzHashFree(p); }
    TLIBSZHASH **addr() { return &p; }
    TLIBSZHASH *release()
    {
        TLIBSZHASH *out = p;
        p = nullptr;
        return out;
    }
};

// Guards a caller's own list or hash variable, which may move while it grows.
struct ListRefGuard {
    TLIBSZLIST *&list;
    ~ListRefGuard() { TLIBCSzListFree(list); }
};
struct HashRefGuard {
    TLIBSZHASH *&hash;
    ~HashRefGuard() { TLIBCSzHashFree(hash); }
};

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

}  // namespace tarv

#endif

/* The owner of a library record for C++ callers: a std::unique_ptr that frees the record
 * with the record's own free function on every way out,
 *   tarv::Owner<TARVSHARE, TARVShareFree> share(...);
 * (a free function that takes the address of the pointer, and clears it, works as well).
 * Each record's alias stands beside its free function in its header. C sees none of this. */
#ifndef TARV_OWNER_H
#define TARV_OWNER_H

#ifdef __cplusplus
#include <memory>
#include <type_traits>

namespace tarv {

template <auto Free>
struct FreeBy {
    template <class T>
    void operator()(T *p) const
    {
        if constexpr (std::is_invocable_v<decltype(Free), T *>) {
            Free(p);
        } else {
            T *q = p;
            Free(&q);
        }
    }
};

template <class T, auto Free>
using Owner = std::unique_ptr<T, FreeBy<Free>>;

}  /* namespace tarv */
#endif

#endif

// The keys of each copy type.
#ifndef TARV_LIB_USBCOPY_INTERNAL_H
#define TARV_LIB_USBCOPY_INTERNAL_H

#include "tarv/usbcopy.h"

namespace tarv::usbcopy {

struct TypeKeys {
    const char *dest;  // in "/etc/tarvinfo.conf"
    const char *dev;   // in "/tmp/usbdiskapplying"
    const char *path;
};

// The keys of type 1 or 2, else null.
inline const TypeKeys *KeysOf(int type)
{
    static constexpr TypeKeys kUsb{"usbcopyfolder", "usbcopydev", "usbcopypath"};
    static constexpr TypeKeys kSd{"sdcopyfolder", "sdcopydev", "sdcopypath"};
    switch (type) {
    case TARV_USBCOPY_TYPE_USB: return &kUsb;
    case TARV_USBCOPY_TYPE_SD: return &kSd;
    default: return nullptr;
    }
}

}  // namespace tarv::usbcopy

#endif

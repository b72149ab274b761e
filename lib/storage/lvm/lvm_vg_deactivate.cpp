/*
 * Makes a group's logical volumes unavailable through vgchange -an.
 */
#include "lvm/lvm_internal.h"
#include "tarv/lvm.h"

int TARVLVMVGDeactivate(const char *vgPath) { return tarv::lvm::VGChange("-an", vgPath); }

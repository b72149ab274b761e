/*
 * Makes a group's logical volumes available through vgchange -ay.
 */
#include "lvm/lvm_internal.h"
#include "tarv/lvm.h"

int TARVLVMVGActivate(const char *vgPath) { return tarv::lvm::VGChange("-ay", vgPath); }

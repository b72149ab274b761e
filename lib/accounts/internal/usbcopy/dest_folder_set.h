// The destination setting apart from the share record USBCopySetDestFolder takes: the
// share module, which owns the record, reads it and calls this.
#ifndef TARV_LIB_USBCOPY_DEST_FOLDER_SET_H
#define TARV_LIB_USBCOPY_DEST_FOLDER_SET_H

namespace tarv::usbcopy {

// USBCopySetDestFolder for the share named szName whose folder is szPath; a null or empty
// name sets none (a null path counts as empty).
int DestFolderSet(int type, const char *szName, const char *szPath);

}  // namespace tarv::usbcopy

#endif

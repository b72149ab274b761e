// The share encryption actions as steps.
#ifndef TARV_LIB_SHARE_ENCRYPTION_STEPS_H
#define TARV_LIB_SHARE_ENCRYPTION_STEPS_H

#include "tarv/share.h"

namespace tarv::share::encryption {

// Whether the request names a share: false with 0x0D00 when its name is empty.
bool HasName(const TARVSHAREENCINFO *req);
// The request's encryption folder, computed when it is empty (logged when it cannot be).
bool EncryptionPathFound(TARVSHAREENCINFO *req);

// The actions built here; each gives 0, or -1 with the error record set.
int Mount(TARVSHAREENCINFO *req);
int Export(TARVSHAREENCINFO *req);
int RenameKey(TARVSHAREENCINFO *req);
// After a decryption the share path must be empty for the decrypted data; a deleted share's
// path goes with whatever it holds.
int RemoveForDecrypt(TARVSHAREENCINFO *req);
int RemoveForDelete(TARVSHAREENCINFO *req);

}  // namespace tarv::share::encryption

#endif

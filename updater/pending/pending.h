// Stages of the update that this build does not carry yet. Each one refuses loudly,
// so that no run reports success for work it did not do.
#ifndef UPDATER_PENDING_H
#define UPDATER_PENDING_H

#include <syslog.h>

#define UPDT_PENDING(what) \
    syslog(LOG_ERR, "%s:%d %s is not available in this build", __FILE_NAME__, __LINE__, what)

#endif

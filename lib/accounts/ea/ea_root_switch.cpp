/*
 * Raises the effective uid to root for the object's lifetime and puts the former one back on
 * destruction, keeping errno as the scope left it.
 */
#include <unistd.h>

#include <cerrno>

#include "common/log.h"
#include "ea_internal.h"

EaRootSwitch::EaRootSwitch() : saved_(geteuid())
{
    if (saved_ == 0)
        return;
    if (seteuid(0) != 0) {
        ok_ = false;
        return;
    }
    switched_ = true;
}

EaRootSwitch::~EaRootSwitch()
{
    if (!switched_)
        return;
    const int saved = errno;
    if (seteuid(saved_) != 0)
        TARV_LOG(LOG_ERR, "Fail to seteuid() back. %m");
    errno = saved;
}

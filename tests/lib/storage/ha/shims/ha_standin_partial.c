/* The stand-in high-availability library without HAGetHeartbeatIF. */
#define HA_STANDIN_PARTIAL 1
#include "ha_standin.c"

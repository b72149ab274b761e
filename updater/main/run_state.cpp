#include "updater/updater.h"

char g_szUpdtVolume[UPDT_VOLUME_SIZE] = UPDT_DEFAULT_VOLUME;
char g_szUpdtPatchDir[UPDT_PATCH_DIR_SIZE];
int g_blUpdtGroupUpdate;
int g_blUpdtNetworkInstall;

#include "moravel/link/image_upgrade.h"
namespace moravel {
int UpgradeImage(const std::string&, const void*, int32_t) { return -1; }
void ComputeImageDigest(const void*, int32_t, unsigned char*) {}
}  // namespace moravel

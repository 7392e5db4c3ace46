#include "moravel/link/net_statues.h"
namespace moravel {
CNetStatues::~CNetStatues() = default;
}  // namespace moravel

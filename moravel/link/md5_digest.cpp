// What the digest does the same on every system; the system's digest is in
// md5_digest_posix.cpp / _win32.cpp.
#include "moravel/link/md5_digest.h"

namespace moravel {

bool ComputeMd5(const void* data, std::size_t size, Md5Value& value) {
  Md5Digest digest;
  digest.Update(data, size);
  return digest.Finish(value);
}

}  // namespace moravel

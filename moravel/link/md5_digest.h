// MD5 of an upgrade image, from the operating system's own cryptography:
// OpenSSL's libcrypto on Linux (md5_digest_posix.cpp), CNG's bcrypt on
// Windows (md5_digest_win32.cpp); the one-shot form in md5_digest.cpp. The
// image protocol needs MD5; nothing here is used for security.
//
// An Md5Digest belongs to one thread at a time.
#pragma once

#include <array>
#include <cstddef>
#include <memory>

namespace moravel {

using Md5Value = std::array<unsigned char, 16>;

class Md5Digest {
 public:
  Md5Digest();
  ~Md5Digest();
  Md5Digest(const Md5Digest&) = delete;
  Md5Digest& operator=(const Md5Digest&) = delete;

  void Update(const void* data, std::size_t size);
  // The digest of everything given to Update. False when the system's digest
  // failed (then value is untouched); the object is spent either way.
  bool Finish(Md5Value& value);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// One-shot form of the above.
bool ComputeMd5(const void* data, std::size_t size, Md5Value& value);

}  // namespace moravel

// MD5 through Windows' CNG (bcrypt.dll), which every Windows since Vista has.
#include "moravel/link/md5_digest.h"

#include <windows.h>

#include <bcrypt.h>

namespace moravel {

struct Md5Digest::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool failed = false;
};

namespace {
bool Succeeded(NTSTATUS status) { return status >= 0; }
}  // namespace

Md5Digest::Md5Digest() : state_(std::make_unique<State>()) {
  // A zero-length object buffer lets CNG keep the hash state itself
  // (Windows 7 and later).
  state_->failed =
      !Succeeded(BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0)) ||
      !Succeeded(BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0));
}

Md5Digest::~Md5Digest() {
  if (state_->hash != nullptr) BCryptDestroyHash(state_->hash);
  if (state_->algorithm != nullptr) BCryptCloseAlgorithmProvider(state_->algorithm, 0);
}

void Md5Digest::Update(const void* data, std::size_t size) {
  auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
  // BCryptHashData takes a ULONG length; feed larger blocks in pieces.
  while (!state_->failed && size > 0) {
    const ULONG piece = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
    state_->failed = !Succeeded(BCryptHashData(state_->hash, bytes, piece, 0));
    bytes += piece;
    size -= piece;
  }
}

bool Md5Digest::Finish(Md5Value& value) {
  if (state_->failed) return false;
  state_->failed = true;
  Md5Value digest;
  if (!Succeeded(BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0))) {
    return false;
  }
  value = digest;
  return true;
}

}  // namespace moravel

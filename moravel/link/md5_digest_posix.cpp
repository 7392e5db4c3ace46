// MD5 through OpenSSL's EVP interface.
#include "moravel/link/md5_digest.h"

#include <algorithm>

#include <openssl/evp.h>

namespace moravel {

// Runs data through one libcrypto MD5 context. The failed flag is set by a failed set-up or update
// and by the first Finish; from then on Update does nothing and Finish returns false.
struct Md5Digest::State {
  EVP_MD_CTX* context = nullptr;
  bool failed = false;
};

Md5Digest::Md5Digest() : state_(std::make_unique<State>()) {
  state_->context = EVP_MD_CTX_new();
  state_->failed = state_->context == nullptr ||
                   EVP_DigestInit_ex(state_->context, EVP_md5(), nullptr) != 1;
}

Md5Digest::~Md5Digest() { EVP_MD_CTX_free(state_->context); }

void Md5Digest::Update(const void* data, std::size_t size) {
  if (state_->failed || size == 0) return;
  state_->failed = EVP_DigestUpdate(state_->context, data, size) != 1;
}

bool Md5Digest::Finish(Md5Value& value) {
  if (state_->failed) return false;
  // Marked spent before finalising, so a second Finish returns false instead of finalising the
  // context again.
  state_->failed = true;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(state_->context, digest, &size) != 1 || size != value.size()) return false;
  std::copy(digest, digest + value.size(), value.begin());
  return true;
}

}  // namespace moravel

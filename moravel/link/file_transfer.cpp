#include "moravel/link/file_transfer.h"
namespace moravel {
void EncodeNetHeader(uint32_t, std::u16string_view, int32_t, unsigned char*) {}
NetHeader DecodeNetHeader(const unsigned char*) { return {}; }
void EncodeFileHeader(int32_t, unsigned char*) {}
int32_t DecodeFileHeaderLength(const unsigned char*) { return 0; }
void GetFile(ProgressSink&, const std::u16string&, const std::u16string&, MessagePrompter&) {}
int PutFile(const std::u16string&, std::u16string_view, ProgressSink&, MessagePrompter&) { return -2; }
int UploadConfiguration(const std::string&, const void*, int32_t) { return -1; }
int UpgradePackage(const std::string&, const void*, uint32_t, ProgressSink&) { return -1; }
uint32_t ReadWholeFile(std::FILE* f, unsigned char**) { if (f) std::fclose(f); return 0; }
}  // namespace moravel
